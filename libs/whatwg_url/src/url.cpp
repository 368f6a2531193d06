// The basic URL parser (without state overrides) and the URL serializer of
// the WHATWG URL Standard.
#include <algorithm>
#include <utility>

#include "host.hpp"
#include "percent_encode.hpp"
#include "whatwg_url/url.hpp"

namespace whatwg {
namespace {

using namespace detail;

// Sentinel that stands for the end of input; utf8_decode never yields it, since its output stays
// at or below U+10FFFF.
constexpr char32_t kEof = static_cast<char32_t>(-1);

// States of the basic URL parser. Each case reads one code point, and a state that steps p back
// makes the next state see that same code point again.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Works on encoded bytes: exactly two, an ASCII letter followed by ':' or '|', such as "C|". The
// normalized form below requires ':'.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// Looks at code points still ahead of the parser. It is true for "C:", "c|/x" and "C:?q" but false
// for "C:x", because a third code point, if present, must end the segment.
bool starts_with_windows_drive_letter(std::u32string_view s) {
    return s.size() >= 2 && is_ascii_alpha(s[0]) && (s[1] == U':' || s[1] == U'|') &&
           (s.size() == 2 || s[2] == U'/' || s[2] == U'\\' || s[2] == U'?' || s[2] == U'#');
}

bool iequals(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return ascii_lower(static_cast<unsigned char>(x)) == ascii_lower(static_cast<unsigned char>(y));
    });
}

// Both dot tests run on the segment after it has been percent-encoded, and iequals makes "%2e" and
// "%2E" both count as a dot.
bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty()) url.path.pop_back();
}

// The bytes are decoded first, so invalid UTF-8 is already U+FFFD at this point; the test <= 0x20
// covers every C0 control and space.
std::u32string preprocess(std::string_view raw) {
    std::u32string in = utf8_decode(raw);
    // Leading and trailing C0 controls and spaces are stripped ...
    size_t begin = 0, end = in.size();
    while (begin < end && in[begin] <= 0x20) ++begin;
    while (end > begin && in[end - 1] <= 0x20) --end;
    in = in.substr(begin, end - begin);
    // ... and ASCII tabs and newlines removed everywhere.
    std::erase_if(in, [](char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D; });
    return in;
}

}  // namespace

// Only these schemes have a default, so for "file" and non-special schemes a parsed port is always
// kept.
std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// An opaque path is one string in path[0] and is printed as is. Otherwise each segment gets a
// leading '/', so ["a", ""] prints "/a/" and an empty vector prints nothing.
std::string Url::path_string() const {
    if (opaque_path) return path.empty() ? std::string() : path.front();
    std::string out;
    for (const auto& segment : path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

// Writes the scheme, then the authority only when a host is set, then path, query and fragment.
// Credentials are written only if one of them is non-empty, and ':' only if the password is
// non-empty.
std::string Url::href() const {
    std::string out = scheme;
    out.push_back(':');
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out.push_back(':');
                out += password;
            }
            out.push_back('@');
        }
        out += host->serialize();
        if (port) {
            out.push_back(':');
            out += std::to_string(*port);
        }
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";  // keeps "//" at the start of the path from reading as a host
    }
    out += path_string();
    if (query) {
        out.push_back('?');
        out += *query;
    }
    if (fragment) {
        out.push_back('#');
        out += *fragment;
    }
    return out;
}

// Runs the state machine over the preprocessed code points, with p as the position. base may be
// null and is read by the scheme, no-scheme, relative and file states. Any failing step returns
// nullopt at once, so no partial URL is ever returned.
std::optional<Url> parse(std::string_view raw_input, const Url* base) {
    const std::u32string input = preprocess(raw_input);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());

    Url url;
    State state = State::SchemeStart;
    std::u32string buffer;   // scheme, authority, host and port text
    std::string segment;     // current path segment, already percent-encoded
    // Authority flags: at_sign_seen makes a later '@' encode the earlier one as "%40";
    // password_token_seen sends userinfo after the first ':' to the password; inside_brackets
    // stops a ':' inside an IPv6 literal from starting the port.
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

    // Text from position p to the end, and the text after p.
    const auto from = [&](std::ptrdiff_t p) {
        // p is clamped to n, so from(n) and from(n + 1) give an empty view instead of making
        // substr throw.
        return std::u32string_view(input).substr(static_cast<size_t>(std::min(p, n)));
    };
    const auto remaining = [&](std::ptrdiff_t p) { return from(p + 1); };

    // p is signed because states step back with --p, and the Scheme restart sets it to -1 so the
    // increment brings it to 0.
    for (std::ptrdiff_t p = 0;; ++p) {
        const char32_t c = p < n ? input[static_cast<size_t>(p)] : kEof;
        // Taken before the switch, so when Relative copies the scheme, special reflects the change
        // only from the next code point on.
        const bool special = url.is_special();

        switch (state) {
        case State::SchemeStart:
            if (is_ascii_alpha(c)) {
                buffer.push_back(ascii_lower(c));
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        case State::Scheme:
            if (is_ascii_alpha(c) || is_ascii_digit(c) || c == U'+' || c == U'-' || c == U'.') {
                buffer.push_back(ascii_lower(c));
            } else if (c == U':') {
                url.scheme = utf8_encode(buffer);
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (url.is_special() && base && base->scheme == url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (url.is_special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining(p).starts_with(U'/')) {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    url.opaque_path = true;
                    url.path.assign(1, std::string());
                    state = State::OpaquePath;
                }
            } else {
                // Not a scheme after all: start over without one.
                buffer.clear();
                state = State::NoScheme;
                // For example, in "a b:c" the space ends the would-be scheme, so parsing restarts
                // at position 0 as scheme-less input.
                p = -1;
            }
            break;

        case State::NoScheme:
            // Against a base with an opaque path only a fragment is accepted: "#f" against "sc:x"
            // gives "sc:x#f". With no base, any scheme-less input fails.
            if (!base || (base->opaque_path && c != U'#')) return std::nullopt;
            if (base->opaque_path) {
                url.scheme = base->scheme;
                url.opaque_path = true;
                url.path = base->path;
                url.query = base->query;
                url.fragment = std::string();
                state = State::Fragment;
            } else {
                // The code point is passed on unread to Relative or, for a file base, to File.
                state = base->scheme != "file" ? State::Relative : State::File;
                --p;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            // When the special scheme matches the base, "//" starts a new authority; anything
            // else, such as "http:x", is resolved against the base.
            if (c == U'/' && remaining(p).starts_with(U'/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == U'/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Relative:
            url.scheme = base->scheme;
            // url.is_special() is used here rather than special, which was taken before the scheme
            // was copied from the base.
            if (c == U'/' || (url.is_special() && c == U'\\')) {
                state = State::RelativeSlash;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.path = base->path;
                url.query = base->query;
                if (c == U'?') {
                    url.query = std::string();
                    state = State::Query;
                } else if (c == U'#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    shorten_path(url);
                    state = State::Path;
                    --p;
                }
            }
            break;

        case State::RelativeSlash:
            // "//h" starts a new authority, while a single "/x" keeps the base's credentials, host
            // and port but not its path.
            if (special && (c == U'/' || c == U'\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == U'/') {
                state = State::Authority;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::Path;
                --p;
            }
            break;

        case State::SpecialAuthoritySlashes:
            // Skips the second slash of "//" or otherwise steps back; in both cases IgnoreSlashes
            // then skips any run of '/' and '\'.
            if (c == U'/' && remaining(p).starts_with(U'/')) {
                ++p;
            } else {
                --p;
            }
            state = State::SpecialAuthorityIgnoreSlashes;
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != U'/' && c != U'\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::Authority:
            if (c == U'@') {
                // A second '@' means the first one belonged to the userinfo: for "a@b@h" the
                // buffer "b" is prefixed with "%40", which gives username "a%40b".
                if (at_sign_seen) buffer.insert(0, U"%40");
                at_sign_seen = true;
                for (char32_t cp : buffer) {
                    // Only the first ':' of the whole userinfo separates username from password;
                    // later ones are encoded into the password.
                    if (cp == U':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    percent_encode(password_token_seen ? url.password : url.username, cp,
                                   EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' ||
                       (special && c == U'\\')) {
                if (at_sign_seen && buffer.empty()) return std::nullopt;
                // Rewinds to one before the start of the host text, so the next increment lands on
                // its first code point and Host reparses it.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer.push_back(c);
            }
            break;

        case State::Host:
            // Outside brackets ':' ends the host, so "[::1]:8" splits only at the ':' after ']'.
            if (c == U':' && !inside_brackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = detail::parse_host(buffer, !special);
                if (!host) return std::nullopt;
                url.host = std::move(host);
                buffer.clear();
                state = State::Port;
            } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' ||
                       (special && c == U'\\')) {
                --p;
                if (special && buffer.empty()) return std::nullopt;
                if (buffer.empty()) {
                    url.host = whatwg::Host{HostKind::Empty, {}, 0, {}};
                } else {
                    auto host = detail::parse_host(buffer, !special);
                    if (!host) return std::nullopt;
                    url.host = std::move(host);
                }
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == U'[') inside_brackets = true;
                if (c == U']') inside_brackets = false;
                buffer.push_back(c);
            }
            break;

        case State::Port:
            if (is_ascii_digit(c)) {
                buffer.push_back(c);
            } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' ||
                       (special && c == U'\\')) {
                if (!buffer.empty()) {
                    uint32_t port = 0;
                    for (char32_t d : buffer) {
                        port = port * 10 + (d - U'0');
                        // Checked after each digit, so a long digit string fails before the sum
                        // can overflow: "65536" fails, and "0080" gives 80.
                        if (port > 65535) return std::nullopt;
                    }
                    if (default_port(url.scheme) == port)
                        url.port.reset();
                    else
                        url.port = static_cast<uint16_t>(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::nullopt;
            }
            break;

        case State::File:
            url.scheme = "file";
            // A file URL always has a host; it stays empty unless a file base or FileHost replaces
            // it.
            url.host = whatwg::Host{HostKind::Empty, {}, 0, {}};
            if (c == U'/' || c == U'\\') {
                state = State::FileSlash;
            } else if (base && base->scheme == "file") {
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (c == U'?') {
                    url.query = std::string();
                    state = State::Query;
                } else if (c == U'#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    // Input that starts with a drive letter, such as "C:/x" against a file base,
                    // clears the base path instead of shortening it.
                    if (!starts_with_windows_drive_letter(from(p)))
                        shorten_path(url);
                    else
                        url.path.clear();
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == U'/' || c == U'\\') {
                state = State::FileHost;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!starts_with_windows_drive_letter(from(p)) &&
                        !base->path.empty() && is_normalized_windows_drive_letter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost:
            if (c == kEof || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
                // The terminator is read again by the next state once the host text has been
                // handled.
                --p;
                if (buffer.size() == 2 && is_windows_drive_letter(utf8_encode(buffer))) {
                    // "file://C|/": the drive letter becomes the first path
                    // segment rather than a host.
                    segment = utf8_encode(buffer);
                    buffer.clear();
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.host = whatwg::Host{HostKind::Empty, {}, 0, {}};
                    state = State::PathStart;
                } else {
                    auto host = detail::parse_host(buffer, false);
                    if (!host) return std::nullopt;
                    if (host->kind == HostKind::Domain && host->domain_or_opaque == "localhost")
                        host = whatwg::Host{HostKind::Empty, {}, 0, {}};
                    url.host = std::move(host);
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer.push_back(c);
            }
            break;

        case State::PathStart:
            // Special URLs always get a path. A leading '/' or '\' is consumed here so that it
            // does not make an empty first segment.
            if (special) {
                state = State::Path;
                if (c != U'/' && c != U'\\') --p;
            } else if (c == U'?') {
                url.query = std::string();
                state = State::Query;
            } else if (c == U'#') {
                url.fragment = std::string();
                state = State::Fragment;
            } else if (c != kEof) {
                state = State::Path;
                if (c != U'/') --p;
            }
            break;

        case State::Path:
            if (c == kEof || c == U'/' || (special && c == U'\\') || c == U'?' || c == U'#') {
                const bool slash = c == U'/' || (special && c == U'\\');
                // At a terminator the segment is committed. ".." pops one segment and "." adds
                // nothing, but either adds an empty segment when it ends the path, so "/a/.."
                // gives "/" and "/a/." gives "/a/".
                if (is_double_dot_segment(segment)) {
                    shorten_path(url);
                    if (!slash) url.path.emplace_back();
                } else if (is_single_dot_segment(segment)) {
                    if (!slash) url.path.emplace_back();
                } else {
                    // A first segment "c|" of a file URL is normalized to "c:".
                    if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(segment))
                        segment[1] = ':';
                    url.path.push_back(segment);
                }
                segment.clear();
                if (c == U'?') {
                    url.query = std::string();
                    state = State::Query;
                } else if (c == U'#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
            } else {
                percent_encode(segment, c, EncodeSet::Path);
            }
            break;

        case State::OpaquePath:
            if (c == U'?') {
                url.query = std::string();
                state = State::Query;
            } else if (c == U'#') {
                url.fragment = std::string();
                state = State::Fragment;
            } else if (c != kEof) {
                // An opaque path encodes only code points below U+0020 or above U+007E, so spaces
                // and punctuation stay literal.
                percent_encode(url.path[0], c, EncodeSet::C0Control);
            }
            break;

        case State::Query:
            if (c == U'#') {
                url.fragment = std::string();
                state = State::Fragment;
            } else if (c != kEof) {
                // Special schemes also encode ''' in the query.
                percent_encode(*url.query, c, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
            }
            break;

        case State::Fragment:
            if (c != kEof) percent_encode(*url.fragment, c, EncodeSet::Fragment);
            break;
        }

        // Stops once a code point at or past n was handled without a step back. A state that
        // stepped back leaves p below n, so after the increment it is fed kEof again.
        if (p >= n) break;
    }
    return url;
}

}  // namespace whatwg
