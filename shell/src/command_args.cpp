/*
 * Turns one named argument of a native command's body into a typed value, or into an ArgError
 * whose text names the key and the command. Each public reader first refuses a bytes payload, then
 * looks the key up with find_arg, then checks the JSON type, so the failure reasons come in that
 * order. The type and value reasons come from json_reader's texts; the bytes-payload and
 * missing-key reasons are built here.
 */
#include "command_args.hpp"

#include "json_reader.hpp"

#include <utility>

namespace quellor {
namespace {

using nlohmann::json;

// Example: command print_raw, key data and reason "invalid value: integer `256`, expected u8" give
// "invalid args `data` for command `print_raw`: invalid value: integer `256`, expected u8".
ArgError arg_error(std::string_view command, std::string_view key, const std::string& reason) {
    return {"invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason};
}

std::string missing_key(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

// The named argument, or nothing when the arguments are not an object or lack the key.
const json* find_arg(const CommandBody& body, std::string_view key) {
    // std::get throws when the body holds bytes; every caller rules that out with is_bytes before
    // calling this.
    const auto& value = std::get<json>(body);
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

bool is_bytes(const CommandBody& body) { return std::holds_alternative<fw::CommandCall::Bytes>(body); }

} // namespace

Read<std::string> read_required_string(std::string_view command, const CommandBody& body, std::string_view key) {
    if (is_bytes(body)) return arg_error(command, key, bytes_payload(command, key));
    const json* value = find_arg(body, key);
    if (!value) return arg_error(command, key, missing_key(command, key));
    if (!value->is_string()) return arg_error(command, key, invalid_type_text(*value, "a string"));
    return value->get<std::string>();
}

Read<std::optional<std::string>> read_optional_string(std::string_view command, const CommandBody& body,
                                                      std::string_view key) {
    if (is_bytes(body)) return arg_error(command, key, bytes_payload(command, key));
    const json* value = find_arg(body, key);
    // An absent key and an explicit null both read as no string; any other non-string value fails.
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return arg_error(command, key, invalid_type_text(*value, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

Read<std::vector<std::string>> read_string_array(std::string_view command, const CommandBody& body, std::string_view key) {
    if (is_bytes(body)) return arg_error(command, key, bytes_payload(command, key));
    const json* value = find_arg(body, key);
    if (!value) return arg_error(command, key, missing_key(command, key));
    if (!value->is_array()) return arg_error(command, key, invalid_type_text(*value, "a sequence"));
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const json& element : *value) {
        // The first element that is not a string fails the whole read, and no partial array is
        // returned.
        if (!element.is_string()) return arg_error(command, key, invalid_type_text(element, "a string"));
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

Read<std::vector<std::uint8_t>> read_byte_array(std::string_view command, const CommandBody& body,
                                                std::string_view key) {
    if (is_bytes(body)) return arg_error(command, key, bytes_payload(command, key));
    const json* value = find_arg(body, key);
    if (!value) return arg_error(command, key, missing_key(command, key));
    if (!value->is_array()) return arg_error(command, key, invalid_type_text(*value, "a sequence"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value->size());
    for (const json& element : *value) {
        // A float fails as a wrong type, for example "invalid type: floating point `1.5`, expected
        // u8".
        if (!element.is_number_integer()) return arg_error(command, key, invalid_type_text(element, "u8"));
        // Only an integer held as unsigned can pass, and only up to 255; a signed one such as -1,
        // and 256 itself, both fail as a wrong value.
        const bool in_range = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255 : false;
        if (!in_range) return arg_error(command, key, invalid_value_text(element, "u8"));
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

Read<LogRecordIn> read_log_record_arg(std::string_view command, const CommandBody& body, std::string_view key) {
    if (is_bytes(body)) return arg_error(command, key, bytes_payload(command, key));
    const json* value = find_arg(body, key);
    if (!value) return arg_error(command, key, missing_key(command, key));
    auto record = read_log_record(*value);
    // The log-record reader's own failure text becomes the reason under this key and command.
    if (!record) return arg_error(command, key, record.error().message);
    return std::move(record.value());
}

} // namespace quellor
