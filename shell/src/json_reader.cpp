/*
 * Renders a JSON value the way failure texts name it, and assembles the shell's fixed failure
 * sentences. Integers keep their exact digits. Floats go through format_float so they never look
 * like integers. Strings go through quote_text, so control and invisible characters become escapes
 * and the text stays on one line. All of it is plain string building with no shared state.
 */
#include "json_reader.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>
#include <system_error>

namespace quellor {
namespace {

// A float in its shortest round-trip digits, laid out as the reader's texts
// show it: plain decimals for moderate exponents ("1.5", "100.0", "0.001"),
// scientific beyond them ("1e20", "1.5e-7"), always with a decimal point or
// an exponent so that it never reads as an integer.
std::string format_float(double value) {
    char buffer[64];
    // With a format but no precision, std::to_chars gives the shortest digits that read back to
    // the same double, here in scientific form such as "1.5e+00".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc{}) {
        return "NaN";
    }
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // Shortest scientific form: [-]d[.ddd]e(+|-)xx
    std::string out;
    std::size_t pos = 0;
    if (text[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    const std::size_t exponent_at = text.find('e', pos);
    if (exponent_at == std::string_view::npos) {
        return std::string(text); // "inf" or "nan"; JSON never carries these
    }
    // These are the digits without the point; with the exponent they give value = digits × 10^k.
    std::string digits;
    for (std::size_t i = pos; i < exponent_at; ++i) {
        if (text[i] != '.') digits.push_back(text[i]);
    }
    int exponent = 0;
    // std::from_chars does not accept a leading plus sign, so it is stepped over; "e+02" reads as
    // 2 and "e-03" reads as -3.
    std::from_chars(text.data() + exponent_at + 1 + (text[exponent_at + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    // Zero prints as "0.0", and negative zero as "-0.0", because the sign was already copied.
    if (digits == "0") {
        return out + "0.0";
    }

    const int length = static_cast<int>(digits.size());
    const int k = exponent - (length - 1); // value = digits * 10^k
    const int kk = length + k;             // 10^(kk-1) <= value < 10^kk
    // Worked cases: 100 is "1e+02", with digits 1, k=2 and kk=3, giving "100.0". 1.5 is "1.5e+00",
    // with digits 15, k=-1 and kk=1, giving "1.5". 0.001 is "1e-03", with k=-3 and kk=-2, giving
    // "0.001". 1e20 (kk=21) and 1.5e-7 (kk=-6) fall to the scientific branch as "1e20" and
    // "1.5e-7".
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        // The exponent is written with no plus sign and no padding.
        out += std::to_string(kk - 1);
    }
    return out;
}

void append_utf8(std::string& out, UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    // For a code point it cannot encode, U8_APPEND sets failed, and the character is then left
    // out.
    U8_APPEND(bytes, length, U8_MAX_LENGTH, c, failed);
    if (!failed) out.append(bytes, static_cast<std::size_t>(length));
}

// True for the categories that would be invisible or would break the line in a failure text:
// controls, format characters, line and paragraph separators, private use, surrogates and
// unassigned code points.
bool shown_escaped(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
        return true;
    default:
        return false;
    }
}

// The text in double quotes, with quotes, backslashes and invisible
// characters escaped so that the failure text stays on one line.
std::string quote_text(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for an ill-formed byte sequence; it is shown as U+FFFD,
        // which is then printed as itself.
        if (c < 0) c = 0xFFFD;
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (shown_escaped(c)) {
            std::string hex;
            // The hex.empty() test makes the loop run at least once, so the escape always has a
            // digit.
            for (auto v = static_cast<uint32_t>(c); v != 0 || hex.empty(); v >>= 4) {
                hex.insert(hex.begin(), kHex[v & 0xF]);
            }
            out += "\\u{" + hex + "}";
        } else {
            append_utf8(out, c);
        }
    }
    out.push_back('"');
    return out;
}

} // namespace

std::string describe_json_kind(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Unsigned and signed integers both read as "integer", so 5 gives "integer `5`" and -1 gives
    // "integer `-1`".
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case Type::string: return "string " + quote_text(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
    }
    // The discarded kind falls through the switch to this text.
    return "unit value";
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe_json_kind(found) + ", expected " + std::string(expected);
}

std::string invalid_value_text(const nlohmann::json& found, std::string_view expected) {
    return "invalid value: " + describe_json_kind(found) + ", expected " + std::string(expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_text(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

} // namespace quellor
