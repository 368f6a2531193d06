#pragma once
// Reading JSON text that a page produced.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace fw {

// JSON.stringify writes a lone UTF-16 surrogate (a string cut inside an emoji, say)
// as a "\uD83D" escape, which strict readers refuse. Each such escape becomes U+FFFD,
// so one damaged character does not cost the whole message.
std::string replace_lone_surrogate_escapes(std::string_view json_text);

// The parsed value, or nothing when the text is not JSON.
std::optional<nlohmann::json> parse_page_json(std::string_view json_text);

} // namespace fw
