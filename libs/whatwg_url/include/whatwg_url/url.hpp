// whatwg_url: a small URL parser following the WHATWG URL Standard.
//
// parse() implements the basic URL parser (without state overrides, so no
// setters) and Url::href() the URL serializer. Input is treated as UTF-8;
// byte sequences that are not valid UTF-8 are replaced by U+FFFD before
// parsing, as the Standard operates on scalar-value strings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace whatwg {

// None is only the default of a Host; a URL without a host has an empty
// std::optional<Host>. Empty is the empty host (e.g. "file:///").
enum class HostKind { None, Empty, Domain, Opaque, Ipv4, Ipv6 };

struct Host {
    HostKind kind = HostKind::None;
    std::string domain_or_opaque;      // Domain (ASCII, lower case) or Opaque (percent-encoded)
    uint32_t ipv4 = 0;                 // Ipv4, host byte order
    std::array<uint16_t, 8> ipv6{};    // Ipv6 pieces, most significant first

    // Host serializer: IPv4 dotted decimal, IPv6 compressed in brackets,
    // domains and opaque hosts as stored, the empty host as "".
    std::string serialize() const;

    friend bool operator==(const Host&, const Host&) = default;
};

struct Url {
    std::string scheme;               // lower case, without ':'
    std::string username, password;   // percent-encoded
    std::optional<Host> host;
    std::optional<uint16_t> port;     // absent when default for the scheme or none
    bool opaque_path = false;         // true: path holds exactly one opaque string
    std::vector<std::string> path;    // percent-encoded segments
    std::optional<std::string> query, fragment;  // percent-encoded, without '?' / '#'

    bool is_special() const;          // http, https, ws, wss, ftp, file
    std::string path_string() const;  // "/"-joined segments, or the opaque path
    std::string href() const;         // URL serializer, fragment included

    friend bool operator==(const Url&, const Url&) = default;
};

// Parses `input` (UTF-8) against an optional base URL. Returns std::nullopt
// where the Standard returns failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The host parser on its own, for callers that validate bare host names:
// domain, IPv4 or bracketed IPv6 for special schemes; with `is_opaque` (hosts
// of non-special URLs) bracketed IPv6 or an opaque host.
std::optional<Host> parse_host(std::string_view input, bool is_opaque = false);

// IPv6 text in RFC 5952 form without brackets. Identical to the Standard's
// serialization except that IPv4-mapped addresses (::ffff:0:0/96) keep the
// dotted-decimal tail: {0,0,0,0,0,0xffff,0x7f00,1} -> "::ffff:127.0.0.1".
std::string ipv6_rfc5952_text(const std::array<uint16_t, 8>& pieces);

// Default port of a special scheme, if it has one (file has none).
std::optional<uint16_t> default_port(std::string_view scheme);

}  // namespace whatwg
