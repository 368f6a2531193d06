#pragma once
// Reading the named arguments of a native command. Each reader gives the value or the
// text that refuses the call, "invalid args `<key>` for command `<name>`: <reason>".

#include "fw/app.hpp"
#include "log_record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellor {

// An argument that could not be read: the text that rejects the call.
struct ArgError {
    std::string text;
};

template <class T>
using Read = std::variant<T, ArgError>;

using CommandBody = fw::CommandCall::Body;

// A string that must be there.
Read<std::string> read_required_string(std::string_view command, const CommandBody& body, std::string_view key);
// A string that may be missing or null.
Read<std::optional<std::string>> read_optional_string(std::string_view command, const CommandBody& body,
                                                      std::string_view key);
// An array of integers from 0 to 255.
Read<std::vector<std::uint8_t>> read_byte_array(std::string_view command, const CommandBody& body,
                                                std::string_view key);
// An array of strings.
Read<std::vector<std::string>> read_string_array(std::string_view command, const CommandBody& body, std::string_view key);
// A page's log record.
Read<LogRecordIn> read_log_record_arg(std::string_view command, const CommandBody& body, std::string_view key);

} // namespace quellor
