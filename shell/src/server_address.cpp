/*
 * Checks a typed store-server address and rebuilds it in one canonical form before it is stored.
 * normalize_server_address trims Unicode white space, bounds the length and parses with the WHATWG
 * URL parser. It refuses anything but http or https, credentials, a query, and plain http on a
 * non-loopback host. It then rebuilds scheme, host, port and path, and bounds the result again.
 */
#include "server_address.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <whatwg_url/url.hpp>

namespace quellor {
namespace {

// Code points with the Unicode White_Space property, from both ends.
std::string_view trim_white_space(std::string_view text) {
    // The ICU UTF-8 macros index bytes through int32 offsets, so the view is read as unsigned
    // bytes with a 32-bit length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative code point for an ill-formed sequence, so trimming stops there
        // and leaves the bad bytes for the parser to refuse.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        // U8_PREV steps back from previous but never below start, so the two trimming loops cannot
        // cross.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace

// Every enumerator returns in the switch; the last return covers a value outside the enum.
std::string_view settings_error_text(SettingsError error) {
    switch (error) {
    case SettingsError::Missing: return "Missing";
    case SettingsError::Invalid: return "Invalid";
    case SettingsError::Insecure: return "Insecure";
    }
    return "Invalid";
}

// IPv6 must be passed without brackets, as normalize_server_address does.
bool is_loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

std::variant<std::string, SettingsError> normalize_server_address(std::string_view input) {
    const std::string_view trimmed = trim_white_space(input);
    if (trimmed.empty()) return SettingsError::Missing;
    // The length is checked before parsing, so an oversized input never reaches the parser.
    if (trimmed.size() > kMaxServerAddressBytes) return SettingsError::Invalid;

    const auto url = whatwg::parse(trimmed);
    if (!url) return SettingsError::Invalid;
    if (url->scheme != "https" && url->scheme != "http") return SettingsError::Invalid;
    if (!url->username.empty() || !url->password.empty() || url->query) return SettingsError::Invalid;
    if (!url->host) return SettingsError::Invalid;

    std::string test_host, output_host;
    switch (url->host->kind) {
    case whatwg::HostKind::Domain:
    case whatwg::HostKind::Ipv4:
        test_host = output_host = url->host->serialize();
        break;
    case whatwg::HostKind::Ipv6:
        // The bare compressed text is compared, so "[0:0:0:0:0:0:0:1]" becomes "::1" and matches;
        // the stored form puts the brackets back.
        test_host = whatwg::ipv6_rfc5952_text(url->host->ipv6);
        output_host = "[" + test_host + "]";
        break;
    default:
        return SettingsError::Invalid;
    }
    if (url->scheme == "http" && !is_loopback_host(test_host)) return SettingsError::Insecure;

    // A fragment is neither refused nor kept, since only scheme, host, port and path are rebuilt.
    std::string normalised = url->scheme + "://" + output_host;
    if (url->port) normalised += ":" + std::to_string(*url->port);
    std::string path = url->path_string();
    while (!path.empty() && path.back() == '/') path.pop_back();
    normalised += path;
    // Percent-encoding can make the stored form longer than what was typed; the bound holds
    // for what is stored too, so a stored address always passes this check again.
    if (normalised.size() > kMaxServerAddressBytes) return SettingsError::Invalid;
    return normalised;
}

} // namespace quellor
