#pragma once
// UTF-8 as the whole program reads it: well-formed sequences only (no overlong forms, no
// surrogates, nothing above U+10FFFF), and cuts that never split a character.

#include <cstddef>
#include <string_view>

namespace fw {

// The length of the well-formed sequence that starts at byte `i` of `text`, or 0 when none
// does (also when `i` is past the end).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

// True when all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

// At most `max_bytes` of `text`, cut before a continuation byte rather than inside a
// character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept;

} // namespace fw
