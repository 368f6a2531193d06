/*
 * Converts between UTF-8 bytes and code points, and applies the URL percent-encoding rules.
 * utf8_decode maps bytes to code points and puts U+FFFD in place of each malformed sequence.
 * append_utf8 maps a code point back to one to four bytes, and percent_encode uses it to escape
 * every byte of a code point that in_encode_set puts in the chosen set. percent_decode works on
 * bytes only: it turns valid "%XY" triples back into raw bytes and does not check that the result
 * is UTF-8.
 */
#include "percent_encode.hpp"

namespace whatwg::detail {

// needed and seen count the continuation bytes of the current sequence, and lower/upper bound the
// next byte: after E0 it must be A0..BF and after ED 80..9F, which rules out overlong forms and
// surrogates. For example, bytes E0 80 give two U+FFFD: 80 fails the A0 bound, and when it is read
// again as a lead byte it is not a valid one.
std::u32string utf8_decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    char32_t cp = 0;
    int needed = 0, seen = 0;
    unsigned lower = 0x80, upper = 0xBF;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (b <= 0x7F) {
                out.push_back(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;  // no surrogates
                needed = 2;
                cp = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
                needed = 3;
                cp = b & 0x07;
            } else {
                // Any other lead byte: stray continuation bytes 80..BF, C0, C1 and F5..FF.
                out.push_back(0xFFFD);
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The sequence so far is replaced; this byte starts afresh.
            cp = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out.push_back(0xFFFD);
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        if (++seen == needed) {
            out.push_back(cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    // Input that ends inside a sequence adds one U+FFFD for that sequence.
    if (needed != 0) out.push_back(0xFFFD);
    return out;
}

// The byte count is chosen by range; for example, U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) append_utf8(out, c);
    return out;
}

bool in_encode_set(char32_t c, EncodeSet set) {
    // Every code point outside U+0020..U+007E is in every set, so only printable ASCII reaches the
    // switch. The sets nest through fallthrough: Userinfo adds to Path, Path adds to Query, and
    // SpecialQuery adds ''' to Query.
    if (c < 0x20 || c > 0x7E) return true;  // C0 control percent-encode set
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case EncodeSet::SpecialQuery:
        if (c == U'\'') return true;
        [[fallthrough]];
    case EncodeSet::Query:
        return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
    case EncodeSet::Userinfo:
        if (c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
            (c >= U'[' && c <= U'^') || c == U'|')
            return true;
        [[fallthrough]];
    case EncodeSet::Path:
        return in_encode_set(c, EncodeSet::Query) || c == U'?' || c == U'`' || c == U'{' ||
               c == U'}';
    }
    return false;
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
    if (!in_encode_set(c, set)) {
        // Only printable ASCII gets here, because in_encode_set is true for every other code
        // point, so the value fits in one byte.
        out.push_back(static_cast<char>(c));
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string bytes;
    // Each UTF-8 byte is escaped in upper-case hex; for example, U+00E9 gives "%C3%A9".
    append_utf8(bytes, c);
    for (unsigned char b : bytes) {
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
        // A '%' that is not followed by two hex digits is copied as is, so "%41%zz%4" decodes to
        // "A%zz%4".
        if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex(at(i + 1)) && is_ascii_hex(at(i + 2))) {
            out.push_back(static_cast<char>(hex_value(at(i + 1)) * 16 + hex_value(at(i + 2))));
            i += 2;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

}  // namespace whatwg::detail
