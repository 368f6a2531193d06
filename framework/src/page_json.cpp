#include "fw/page_json.hpp"

namespace fw {
namespace {

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escape_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
            out += c;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            continue;
        }
        // Outside an escape, or a backslash that is the last character: copied as is.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const int unit = escape_unit(text, i);
        if (is_high(unit) && is_low(escape_unit(text, i + 6))) {
            out.append(text.substr(i, 12)); // a proper pair
            i += 11;
        } else if (is_high(unit) || is_low(unit)) {
            out += "\\ufffd";
            i += 5;
        } else {
            // Copying the escaped character keeps an escaped quote from ending the string.
            out += c; // any other escape: copy the backslash and the escaped character
            out += text[++i];
        }
    }
    return out;
}

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Brackets inside strings are not counted, and a closer at depth 0 is ignored, leaving
            // it to the parser. With max_depth 2, "[[[1]]]" returns true at the third '['.
            if (c == '\\') ++i; // the escaped character cannot end the string
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::variant<nlohmann::json, PageJsonError> parse_page_json(std::string_view json_text, std::size_t max_depth) {
    // JSON has no raw NUL anywhere, and the reader would take one for the end of the text.
    if (json_text.find('\0') != std::string_view::npos) return PageJsonError::NotJson;
    // Runs on the raw text; the surrogate rewrite changes no brackets.
    if (nests_deeper_than(json_text, max_depth)) return PageJsonError::TooDeep;
    auto value = nlohmann::json::parse(replace_lone_surrogate_escapes(json_text), nullptr, false);
    if (value.is_discarded()) return PageJsonError::NotJson;
    return value;
}

} // namespace fw
