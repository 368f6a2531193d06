#pragma once
// Failure texts of the JSON argument readers. They follow one pattern
// throughout the shell: "invalid type: <found>, expected <expected>", for
// example "invalid type: null, expected a string" or
// "invalid value: integer `256`, expected u8".

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace quellor {

// What a reader found, as its failure texts name it: "null", "boolean `true`",
// "integer `5`", "integer `-1`", "floating point `1.5`", "string \"x\"",
// "sequence" or "map".
std::string describe_json_kind(const nlohmann::json& value);

// "invalid type: <found>, expected <expected>"
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);

// "invalid value: <found>, expected <expected>"
std::string invalid_value_text(const nlohmann::json& found, std::string_view expected);

// "invalid length <length>, expected <expected>"
std::string invalid_length_text(std::size_t length, std::string_view expected);

// "missing field `<field>`"
std::string missing_field_text(std::string_view field);

} // namespace quellor
