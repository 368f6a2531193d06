#pragma once
// Reading JSON text that a page produced.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace fw {

// Arrays and objects nested deeper than this are refused before they are parsed: copying,
// comparing and writing a value all recurse once per level on the calling thread's stack.
inline constexpr std::size_t kMaxPageJsonDepth = 128;

// JSON.stringify writes a lone UTF-16 surrogate (a string cut inside an emoji, say)
// as a "\uD83D" escape, which strict readers refuse. Each such escape becomes U+FFFD,
// so one damaged character does not cost the whole message.
std::string replace_lone_surrogate_escapes(std::string_view json_text);

// True when the text opens more than `max_depth` arrays or objects inside one another.
// Reads the text once and stops at the first level too many; brackets inside strings do
// not count. Says nothing about whether the text is otherwise JSON.
bool nests_deeper_than(std::string_view json_text, std::size_t max_depth);

enum class PageJsonError { NotJson, TooDeep };

// The parsed value, or why there is none. The whole text counts: a NUL byte anywhere is
// not JSON, and neither is anything after the value.
std::variant<nlohmann::json, PageJsonError> parse_page_json(std::string_view json_text,
                                                            std::size_t max_depth = kMaxPageJsonDepth);

} // namespace fw
