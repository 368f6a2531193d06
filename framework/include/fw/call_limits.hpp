#pragma once
// What one command call from a page may carry, and the texts that refuse the rest.
// Every bound is checked on the sizes alone, before anything of the call is copied
// or parsed, so an oversized call costs the window nothing.

#include "fw/page_json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// Command names are short identifiers; this is far beyond any of them.
inline constexpr std::size_t kMaxCommandNameLength = 256;
// JSON text of the arguments, in the page's own string units (UTF-16 code units).
// A receipt of 64 KiB sent as an array of numbers is about 260 K of them.
inline constexpr std::size_t kMaxArgumentsLength = 4 * 1024 * 1024;
// A raw byte body.
inline constexpr std::size_t kMaxByteBodyLength = 1024 * 1024;

// The refusal of a command name of `length` units, or nothing when it may be read.
std::optional<std::string> command_name_refusal(std::size_t length);

// The refusal of JSON arguments of `length` units for `command`, or nothing.
std::optional<std::string> arguments_length_refusal(std::string_view command, std::size_t length);

// The refusal of a byte body of `length` bytes for `command`, or nothing.
std::optional<std::string> byte_body_refusal(std::string_view command, std::size_t length);

// Why the JSON arguments of `command` were not taken.
std::string arguments_refusal(std::string_view command, PageJsonError error);

} // namespace fw
