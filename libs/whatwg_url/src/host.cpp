// Host parsing and serialization: domains (through UTS #46 ToASCII),
// IPv4, IPv6 and opaque hosts, following the WHATWG URL Standard.
#include "host.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "percent_encode.hpp"

namespace whatwg {
namespace detail {
namespace {

// ---------------------------------------------------------------- IPv4

// IPv4 number parser. Values beyond 2^32 are clamped (they fail anyway); a
// part that is not a number in its radix yields nullopt.
std::optional<uint64_t> parse_ipv4_number(std::string_view s) {
    // An empty part is not a number. An empty remainder after a prefix such as "0x" still parses
    // as 0.
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit;
        if (radix == 16 && is_ascii_hex(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (is_ascii_digit(c) && unsigned(c - '0') < radix) {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        value = value * radix + digit;
        // The clamp keeps long digit strings from overflowing uint64. 2^33 is above any accepted
        // IPv4 value, so a clamped number is still rejected later.
        if (value > (uint64_t{1} << 33)) value = uint64_t{1} << 33;  // already too big
    }
    return value;  // "" after a prefix means 0
}

// Always returns at least one part, and empty parts are kept: "a..b" gives "a", "", "b", and "a."
// gives "a", "".
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    // Drops a single trailing empty label, so "host.1." is judged by "1". A lone "" has nothing to
    // fall back on and is not a number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    // Besides plain digits, any part that parses in hex or octal counts, such as "0x" or "0x1F",
    // so the host must then parse as IPv4.
    return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    // One trailing dot is allowed, so "1.2.3.4." has four parts.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    // Every part but the last must fit in one byte.
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // numbers holds 1 to 4 entries here, so the last one may fill 4 to 1 bytes. For "192.168.257",
    // the last number may use two bytes and 257 passes. The result is 192<<24 + 168<<16 + 257,
    // which is 192.168.1.1.
    const size_t tail_bytes = 5 - numbers.size();  // bytes the last number may fill
    if (numbers.back() >= (uint64_t{1} << (8 * tail_bytes))) return std::nullopt;
    uint64_t ipv4 = numbers.back();
    // Leading number i lands in byte 3-i, counting from the most significant byte.
    for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<uint32_t>(ipv4);
}

// ---------------------------------------------------------------- IPv6

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view in) {
    std::array<uint16_t, 8> address{};
    int piece = 0;
    // compress records the piece index where "::" appeared, or -1 if there was none.
    int compress = -1;
    size_t p = 0;
    const auto at = [&](size_t i) -> char32_t { return i < in.size() ? in[i] : char32_t(-1); };
    const auto eof = [&] { return p >= in.size(); };

    if (at(p) == U':') {
        // A leading colon must start "::". A single ":" fails.
        if (at(p + 1) != U':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (!eof()) {
        // A ninth piece fails.
        if (piece == 8) return std::nullopt;
        if (at(p) == U':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        // A piece reads at most four hex digits. A fifth digit is left unread and fails below as
        // an unexpected character.
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == U'.') {
            // Embedded IPv4 address filling the last two pieces.
            if (length == 0) return std::nullopt;
            // Rewinds over the digits just read as hex so they are read again as decimal IPv4
            // numbers.
            p -= length;
            // The dotted tail needs two free pieces.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (!eof()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == U'.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_ascii_digit(at(p))) return std::nullopt;
                while (is_ascii_digit(at(p))) {
                    const int number = static_cast<int>(at(p) - U'0');
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;  // no leading zeros
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two dotted numbers fill one piece, so "1.2" becomes 0x0102. After the second and
                // fourth numbers the index moves on.
                address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == U':') {
            ++p;
            // A trailing single colon, as in "1:", fails.
            if (eof()) return std::nullopt;
        } else if (!eof()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<uint16_t>(value);
    }
    // Moves the pieces written after "::" to the end of the address. For "1::2", the loop leaves
    // {1,2,0,...}, piece 2 and compress 1, and one swap gives {1,0,0,0,0,0,0,2}.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

void append_hex(std::string& out, uint16_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned nibble = (v >> shift) & 0xF;
        // Leading zero nibbles are skipped, but the last nibble is always written, so 0 prints as
        // "0".
        if (nibble != 0 || started || shift == 0) {
            out.push_back(kHex[nibble]);
            started = true;
        }
    }
}

std::string serialize_ipv4(uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((v >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
    return out;
}

// Lower-case hex pieces with the first longest run of two or more zero pieces
// written as "::" (RFC 5952, section 4.2).
std::string compress_ipv6(const std::array<uint16_t, 8>& a) {
    constexpr int count = 8;
    // Starting best_len at 1 means only runs of two or more zero pieces qualify. The strict
    // comparison keeps the first of equally long runs.
    int best = -1, best_len = 1;
    for (int i = 0; i < count;) {
        if (a[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < count && a[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i == best) {
            // A piece before the run has already written its ':', so one more is enough. A run at
            // the start needs both colons.
            out += (i == 0) ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        append_hex(out, a[i]);
        if (i != count - 1) out.push_back(':');
    }
    return out;
}

// ---------------------------------------------------------------- domains

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case U' ': case U'#': case U'/': case U':':
    case U'<': case U'>': case U'?': case U'@': case U'[': case U'\\': case U']': case U'^':
    case U'|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_code_point(char32_t c) {
    // Domains also exclude all C0 controls, '%' and DEL on top of the host set.
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == U'%' || c == 0x7F;
}

// UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true, CheckJoiners=true,
// UseSTD3ASCIIRules=false, Transitional_Processing=false,
// VerifyDnsLength=false. ICU reports hyphen and length problems as errors;
// those checks are off here, so those bits are ignored.
std::optional<std::string> uts46_to_ascii(const std::string& domain) {
    struct Closer {
        void operator()(UIDNA* p) const { uidna_close(p); }
    };
    // The ICU object is opened once and shared by later calls. If opening fails, every later call
    // that needs ICU returns nullopt.
    static const std::unique_ptr<UIDNA, Closer> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        return std::unique_ptr<UIDNA, Closer>(U_SUCCESS(status) ? p : nullptr);
    }();
    if (!idna) return std::nullopt;

    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // The first buffer size is a guess. On overflow, ICU's reported length sizes the second and
    // last attempt.
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t len =
            uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(len) + 1);
            continue;
        }
        // Any error bit outside kIgnored rejects the domain.
        if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
        out.resize(static_cast<size_t>(len));
        return out;
    }
    return std::nullopt;
}

bool starts_with_xn(std::string_view label) {
    // OR-ing 0x20 matches 'x' and 'n' in either case.
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
    std::string result;
    bool ascii = true;
    for (char32_t c : domain) ascii = ascii && c < 0x80;
    // Pure-ASCII domains are only lower-cased and skip ICU, unless some label starts with "xn--"
    // and must be checked as Punycode.
    if (ascii) {
        for (char32_t c : domain) result.push_back(static_cast<char>(ascii_lower(c)));
        bool has_ace_label = false;
        for (auto label : split_dots(result)) has_ace_label = has_ace_label || starts_with_xn(label);
        if (has_ace_label) {
            auto mapped = uts46_to_ascii(result);
            if (!mapped) return std::nullopt;
            result = std::move(*mapped);
        }
    } else {
        auto mapped = uts46_to_ascii(utf8_encode(domain));
        if (!mapped) return std::nullopt;
        result = std::move(*mapped);
    }
    // The mapped result may be empty or contain forbidden characters even when the input did not,
    // so both are checked after mapping.
    if (result.empty()) return std::nullopt;
    for (char c : result)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
    return result;
}

std::optional<Host> parse_opaque_host(std::u32string_view input) {
    Host host;
    host.kind = input.empty() ? HostKind::Empty : HostKind::Opaque;
    for (char32_t c : input) {
        if (is_forbidden_host_code_point(c)) return std::nullopt;
        percent_encode(host.domain_or_opaque, c, EncodeSet::C0Control);
    }
    return host;
}

}  // namespace

std::optional<Host> parse_host(std::u32string_view input, bool is_opaque) {
    Host host;
    // Bracketed IPv6 is tried before the opaque flag, so special and non-special URLs accept it
    // alike.
    if (!input.empty() && input.front() == U'[') {
        if (input.size() < 2 || input.back() != U']') return std::nullopt;
        auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
        if (!pieces) return std::nullopt;
        host.kind = HostKind::Ipv6;
        host.ipv6 = *pieces;
        return host;
    }
    if (is_opaque) return parse_opaque_host(input);
    // Special schemes have no empty host.
    if (input.empty()) return std::nullopt;

    // Percent-escapes are decoded before mapping, so "%41" reaches domain_to_ascii as "A" and ends
    // up as "a".
    const std::u32string domain = utf8_decode(percent_decode(utf8_encode(input)));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    if (ends_in_a_number(*ascii)) {
        auto v4 = parse_ipv4(*ascii);
        if (!v4) return std::nullopt;
        host.kind = HostKind::Ipv4;
        host.ipv4 = *v4;
        return host;
    }
    host.kind = HostKind::Domain;
    host.domain_or_opaque = std::move(*ascii);
    return host;
}

}  // namespace detail

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
    // Converts the UTF-8 input to code points, then parses it as the detail version does.
    return detail::parse_host(detail::utf8_decode(input), is_opaque);
}

std::string Host::serialize() const {
    switch (kind) {
    case HostKind::Ipv4:
        return detail::serialize_ipv4(ipv4);
    case HostKind::Ipv6:
    {
        // Appends rather than operator+: GCC 12 at -O3 warns (-Wrestrict)
        // about "literal" + std::string.
        std::string out(1, '[');
        out += detail::compress_ipv6(ipv6);
        out.push_back(']');
        return out;
    }
    case HostKind::Domain:
    case HostKind::Opaque:
        return domain_or_opaque;
    case HostKind::None:
    case HostKind::Empty:
        break;
    }
    // None and Empty both serialize as "".
    return {};
}

std::string ipv6_rfc5952_text(const std::array<uint16_t, 8>& pieces) {
    const bool v4_mapped = pieces[0] == 0 && pieces[1] == 0 && pieces[2] == 0 && pieces[3] == 0 &&
                           pieces[4] == 0 && pieces[5] == 0xFFFF;
    if (v4_mapped) {
        std::string out = "::ffff:";
        out += detail::serialize_ipv4(uint32_t{pieces[6]} << 16 | pieces[7]);
        return out;
    }
    return detail::compress_ipv6(pieces);
}

}  // namespace whatwg
