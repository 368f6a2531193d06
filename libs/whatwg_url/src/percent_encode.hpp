// Internal helpers: UTF-8 conversion and percent-encoding as the WHATWG URL
// Standard defines them.
#pragma once

#include <string>
#include <string_view>

namespace whatwg::detail {

// UTF-8 decode in the manner of the Encoding Standard: each maximal invalid
// subsequence becomes one U+FFFD. A leading BOM is kept.
std::u32string utf8_decode(std::string_view bytes);

void append_utf8(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view cps);

enum class EncodeSet {
    C0Control,     // C0 controls and everything above U+007E
    Fragment,      // C0Control + space " < > `
    Query,         // C0Control + space " # < >
    SpecialQuery,  // Query + '
    Path,          // Query + ? ` { }
    Userinfo,      // Path + / : ; = @ [ \ ] ^ |
};

bool in_encode_set(char32_t c, EncodeSet set);

// UTF-8 percent-encodes `c` with `set` and appends the result to `out`.
void percent_encode(std::string& out, char32_t c, EncodeSet set);

// Percent-decodes bytes: "%XY" with two hex digits becomes one byte, anything
// else is copied.
std::string percent_decode(std::string_view bytes);

constexpr bool is_ascii_alpha(char32_t c) { return (c | 0x20) >= U'a' && (c | 0x20) <= U'z'; }
constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_hex(char32_t c) {
    return is_ascii_digit(c) || ((c | 0x20) >= U'a' && (c | 0x20) <= U'f');
}
constexpr int hex_value(char32_t c) {
    return is_ascii_digit(c) ? int(c - U'0') : int((c | 0x20) - U'a' + 10);
}
constexpr char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

}  // namespace whatwg::detail
