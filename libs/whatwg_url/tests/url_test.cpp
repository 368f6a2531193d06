// Hand-picked cases from the WHATWG URL Standard and the server addresses
// the product depends on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "whatwg_url/url.hpp"

namespace {

using whatwg::HostKind;

// Cases are numbered in test names (their texts are not valid names); listings show the
// input, escaped, instead of the case's raw bytes.
template <class Case>
std::string numbered(const testing::TestParamInfo<Case>& info) {
    // Names come only from the position in the table, e.g. the third entry is "case2", so
    // inserting a case in the middle renames every later one in test listings and filters.
    return "case" + std::to_string(info.index);
}

// In double quotes, every byte outside printable ASCII as \xNN: one line, whatever the input.
std::string quoted(const char* text) {
    // Each byte is split into two nibbles looked up here: byte 0xC3 gives kHex[0xC] and kHex[3],
    // so the two UTF-8 bytes of "ü" print as "\xC3\xBC".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // The cast to unsigned char makes bytes from 0x80 up compare and index as 128..255 instead
        // of as negative values of a signed char.
        const auto byte = static_cast<unsigned char>(*p);
        // Control bytes below 0x20 and everything from DEL (0x7F) up are escaped, so tabs,
        // newlines and multi-byte UTF-8 never break the one-line listing.
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out + "\"";
}

// ------------------------------------------------ fields of parsed URLs

struct FieldCase {
    const char* input;
    const char* scheme;
    const char* username;
    const char* password;
    HostKind host_kind;
    const char* host;   // serialized host
    int port;           // -1: none
    const char* path;
    const char* query;  // nullptr: absent
    const char* fragment;
    // Expected serialization; the test also parses it again and expects an equal URL.
    const char* href;
};

const FieldCase kFieldCases[] = {
    {"HTTPS://192.0.2.10:443/api/", "https", "", "", HostKind::Ipv4, "192.0.2.10", -1, "/api/", nullptr, nullptr,
     "https://192.0.2.10/api/"},
    {"http://[0:0:0:0:0:0:0:1]/", "http", "", "", HostKind::Ipv6, "[::1]", -1, "/", nullptr, nullptr, "http://[::1]/"},
    {"https://[::ffff:7f00:1]/", "https", "", "", HostKind::Ipv6, "[::ffff:7f00:1]", -1, "/", nullptr, nullptr,
     "https://[::ffff:7f00:1]/"},
    {"https://[2001:DB8:0:0:0:0:0:1]/", "https", "", "", HostKind::Ipv6, "[2001:db8::1]", -1, "/", nullptr, nullptr,
     "https://[2001:db8::1]/"},
    {"http://localhost./", "http", "", "", HostKind::Domain, "localhost.", -1, "/", nullptr, nullptr,
     "http://localhost./"},
    {"https://:@host/", "https", "", "", HostKind::Domain, "host", -1, "/", nullptr, nullptr, "https://host/"},
    {"https://localhost/?", "https", "", "", HostKind::Domain, "localhost", -1, "/", "", nullptr,
     "https://localhost/?"},
    {"http://127.1/", "http", "", "", HostKind::Ipv4, "127.0.0.1", -1, "/", nullptr, nullptr, "http://127.0.0.1/"},
    {"https://bücher.example/", "https", "", "", HostKind::Domain, "xn--bcher-kva.example", -1, "/", nullptr, nullptr,
     "https://xn--bcher-kva.example/"},
    {"http://LOCALHOST:80/", "http", "", "", HostKind::Domain, "localhost", -1, "/", nullptr, nullptr,
     "http://localhost/"},
    {"http://example.com:8080", "http", "", "", HostKind::Domain, "example.com", 8080, "/", nullptr, nullptr,
     "http://example.com:8080/"},
    {"https://user:pa%20ss@h:0/#", "https", "user", "pa%20ss", HostKind::Domain, "h", 0, "/", nullptr, "",
     "https://user:pa%20ss@h:0/#"},
    {"https://user:@h/", "https", "user", "", HostKind::Domain, "h", -1, "/", nullptr, nullptr, "https://user@h/"},
    {"http://a@b@c/", "http", "a%40b", "", HostKind::Domain, "c", -1, "/", nullptr, nullptr, "http://a%40b@c/"},
    {"http://a:b:c@d/", "http", "a", "b%3Ac", HostKind::Domain, "d", -1, "/", nullptr, nullptr, "http://a:b%3Ac@d/"},
    {"file:///C|/x", "file", "", "", HostKind::Empty, "", -1, "/C:/x", nullptr, nullptr, "file:///C:/x"},
    {"file://localhost/etc", "file", "", "", HostKind::Empty, "", -1, "/etc", nullptr, nullptr, "file:///etc"},
    {"sc://h%20x/p q", "sc", "", "", HostKind::Opaque, "h%20x", -1, "/p%20q", nullptr, nullptr, "sc://h%20x/p%20q"},
    {"sc:///x", "sc", "", "", HostKind::Empty, "", -1, "/x", nullptr, nullptr, "sc:///x"},
    {"mailto:a@b.c?s=x y", "mailto", "", "", HostKind::None, "", -1, "a@b.c", "s=x%20y", nullptr,
     "mailto:a@b.c?s=x%20y"},
    {"ws://h:80/", "ws", "", "", HostKind::Domain, "h", -1, "/", nullptr, nullptr, "ws://h/"},
    {"wss://h:443", "wss", "", "", HostKind::Domain, "h", -1, "/", nullptr, nullptr, "wss://h/"},
    {"ftp://h:21/", "ftp", "", "", HostKind::Domain, "h", -1, "/", nullptr, nullptr, "ftp://h/"},
    {"ws://h:443", "ws", "", "", HostKind::Domain, "h", 443, "/", nullptr, nullptr, "ws://h:443/"},
};

// gtest finds this overload in the same namespace and uses it whenever it prints a parameter, e.g.
// in a failure message, so only the escaped input is shown rather than every field.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << quoted(c.input); }

// Empty fixture; it only fixes the parameter type that GetParam() returns.
class Fields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Fields, ParseToExpectedFields) {
    const FieldCase& c = GetParam();
    const auto url = whatwg::parse(c.input);
    // ASSERT ends the test on failure, so the dereferences of url below never run on an empty
    // result.
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->username, c.username);
    EXPECT_EQ(url->password, c.password);
    // For None only the absence of a host is checked; serialize() is called only when a host
    // exists.
    if (c.host_kind == HostKind::None) {
        EXPECT_FALSE(url->host);
    } else {
        ASSERT_TRUE(url->host);
        EXPECT_EQ(url->host->kind, c.host_kind);
        EXPECT_EQ(url->host->serialize(), c.host);
    }
    if (c.port < 0)
        EXPECT_FALSE(url->port);
    else
        EXPECT_EQ(url->port, std::optional<uint16_t>(static_cast<uint16_t>(c.port)));
    EXPECT_EQ(url->path_string(), c.path);
    // A null expectation becomes std::nullopt, so an absent query and an empty one ("?") are told
    // apart.
    EXPECT_EQ(url->query, c.query ? std::optional<std::string>(c.query) : std::nullopt);
    EXPECT_EQ(url->fragment, c.fragment ? std::optional<std::string>(c.fragment) : std::nullopt);
    EXPECT_EQ(url->href(), c.href);
    // Serializing and parsing again is stable.
    const auto again = whatwg::parse(url->href());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *url);
}

// With numbered naming the tests list as Standard/Fields.ParseToExpectedFields/case0 and onward.
INSTANTIATE_TEST_SUITE_P(Standard, Fields, ::testing::ValuesIn(kFieldCases), numbered<FieldCase>);

// ------------------------------------------------ input -> href or failure

struct HrefCase {
    const char* input;
    // nullptr means parse must return an empty result.
    const char* href;  // nullptr: failure
};

const HrefCase kHrefCases[] = {
    // Failures.
    {"https://", nullptr},
    {"https://a b/", nullptr},
    {"http://a<b/", nullptr},
    {"http://a%25b/", nullptr},
    {"http://%zz/", nullptr},
    {"http://h:65536/", nullptr},
    {"http://h:8a/", nullptr},
    {"http://user@/", nullptr},
    {"http://1.2.3.4.5/", nullptr},
    {"http://1.256.3.4/", nullptr},
    {"http://4294967296/", nullptr},
    {"http://09.1/", nullptr},
    {"http://foo.09/", nullptr},
    {"http://[1::2::3]/", nullptr},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
    {"http://[::1.2.3]/", nullptr},
    {"http://[::01.2.3.4]/", nullptr},
    {"http://[::1/", nullptr},
    {"http://a\u200Db/", nullptr},  // ZWJ outside a joining context
    {"http://xn--a.com/", nullptr},  // invalid Punycode
    {"http://xn--xn--a-.com/", nullptr},  // ACE label decoding to ASCII only
    {"http://x.1.\u05D0/", nullptr},    // Bidi domain name: "1" breaks RFC 5893 rule 1
    {"http://\u0661.com/", nullptr},     // an AN character makes a Bidi domain name too
    {"sc://a b/", nullptr},
    {"sc://:1/", nullptr},
    {"sc://@/", nullptr},
    {"file://a@b/", nullptr},
    {"1http://h/", nullptr},
    {"", nullptr},
    {"//h/p", nullptr},  // relative without base
    // Preprocessing.
    {"  \x01http://h/ \x1f", "http://h/"},
    {"ht\ttp://h\n/a\rb", "http://h/ab"},
    {"HtTp://H/", "http://h/"},
    // IPv4 forms.
    {"http://0x7f.1/", "http://127.0.0.1/"},
    {"http://0177.0.0.1/", "http://127.0.0.1/"},
    {"http://2130706433/", "http://127.0.0.1/"},
    {"http://0x7F000001./", "http://127.0.0.1/"},
    {"http://0xffffffff/", "http://255.255.255.255/"},
    {"http://1.2.65535/", "http://1.2.255.255/"},
    {"http://0x/", "http://0.0.0.0/"},
    {"http://%31%32%37.1/", "http://127.0.0.1/"},
    {"http://1.2.3.0x/", "http://1.2.3.0/"},
    {"sc://127.1/", "sc://127.1/"},  // opaque hosts are not IPv4
    // IPv6 forms.
    {"http://[::]/", "http://[::]/"},
    {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/" /* longest run wins */},
    {"http://[0:0:1:0:0:0:1:0]/", "http://[0:0:1::1:0]/"},
    {"http://[1:0:0:1:0:0:1:1]/", "http://[1::1:0:0:1:1]/" /* first run on ties */},
    {"http://[1:0:1:0:1:0:1:0]/", "http://[1:0:1:0:1:0:1:0]/"},
    {"http://[::127.0.0.1]/", "http://[::7f00:1]/"},
    {"http://[::ffff:192.0.2.10]/", "http://[::ffff:c000:20a]/"},
    {"sc://[::1]:99/", "sc://[::1]:99/"},
    // Domains.
    {"http://a..b/", "http://a..b/"},
    {"http://ß.de/", "http://xn--zca.de/"},  // nontransitional
    {"http://☃.com/", "http://xn--n3h.com/"},
    {"http://ａｂｃ.com/", "http://abc.com/"},
    {"http://a--b.com/", "http://a--b.com/"},  // CheckHyphens=false
    {"http://-x-.com/", "http://-x-.com/"},
    {"http://a_b*c/", "http://a_b*c/"},  // UseSTD3ASCIIRules=false
    {"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
    // Paths.
    {"http://h/a/./b/../c", "http://h/a/c"},
    {"http://h/a/%2e%2E/b", "http://h/b"},
    {"http://h/a/.%2e", "http://h/"},
    {"http://h/../../x", "http://h/x"},
    {"http://h\\a\\b", "http://h/a/b"},
    {"sc://h\\a", nullptr},  // '\\' is no delimiter here, and forbidden in hosts
    {"sc://h/a\\b", "sc://h/a\\b"},
    {"sc://h/a/..", "sc://h/"},
    {"sc:/a/%2e%2e/..", "sc:/"},
    {"http://h/a b\"<>`{}?", "http://h/a%20b%22%3C%3E%60%7B%7D?"},
    {"http://h/ü€", "http://h/%C3%BC%E2%82%AC"},
    {"http://h/%zz%41", "http://h/%zz%41"},
    {"sc:/.//p", "sc:/.//p"},
    {"sc:/..//p", "sc:/.//p"},
    {"file:///C:/a/../..", "file:///C:/"},
    {"file:/C|/..", "file:///C:/"},
    {"file:c:\\x", "file:///c:/x"},
    {"file://C|/x", "file:///C:/x"},
    {"file://host/C:/x", "file://host/C:/x"},
    {"file://LOCALHOST/x", "file:///x"},
    {"file:..", "file:///"},
    {"file:///a:b/../x", "file:///x"},  // "a:b" is no drive letter
    {"file:///a:/../x", "file:///a:/x"},
    // Opaque paths.
    {"data:text/plain,a b", "data:text/plain,a b"},
    {"javascript:alert(1) ", "javascript:alert(1)"},
    {"sc:ü\x7f", "sc:%C3%BC%7F"},
    // Queries and fragments.
    {"http://h/?a b'\"<>#f`", "http://h/?a%20b%27%22%3C%3E#f%60"},
    {"sc://h/?a b'\"<>", "sc://h/?a%20b'%22%3C%3E"},
    {"http://h/#a#b", "http://h/#a#b"},
    {"http://h/?#", "http://h/?#"},
    // User info.
    {"http://u s:p@ss@h/", "http://u%20s:p%40ss@h/"},
    {"http://ü:[]@h/", "http://%C3%BC:%5B%5D@h/"},
    {"http://:p@h/", "http://:p@h/"},
};

void PrintTo(const HrefCase& c, std::ostream* out) { *out << quoted(c.input); }

class Href : public ::testing::TestWithParam<HrefCase> {};

TEST_P(Href, ParsesToHrefOrFails) {
    const HrefCase& c = GetParam();
    const auto url = whatwg::parse(c.input);
    if (!c.href) {
        // gtest evaluates the streamed message only when the assertion fails, that is when url
        // does hold a value, so url->href() is reached only with a parsed URL.
        EXPECT_FALSE(url) << "\"" << c.input << "\" parsed as " << url->href();
    } else {
        // ASSERT stops here, so href() below is only called on a parsed URL.
        ASSERT_TRUE(url) << "\"" << c.input << "\" failed";
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
}

INSTANTIATE_TEST_SUITE_P(Standard, Href, ::testing::ValuesIn(kHrefCases), numbered<HrefCase>);

// ------------------------------------------------ relative references

struct RelativeCase {
    const char* base;
    const char* input;
    // nullptr means resolving against base must fail; base itself must always parse.
    const char* href;  // nullptr: failure
};

const RelativeCase kRelativeCases[] = {
    {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "./g/", "http://a/b/c/g/"},
    {"http://a/b/c/d;p?q", "/g", "http://a/g"},
    {"http://a/b/c/d;p?q", "//g", "http://g/"},
    {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
    {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
    {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
    {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "http:g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "https:g", "https://g/"},
    {"http://a/b/c/d;p?q", "\\\\x\\y", "http://x/y"},
    {"sc://h/a/b", "c", "sc://h/a/c"},
    {"sc:opaque", "x", nullptr},
    {"sc:opaque", "x#y", nullptr},
    {"sc:opaque?q", "#f", "sc:opaque?q#f"},
    {"file:///C:/dir/file", "..", "file:///C:/"},
    {"file:///C:/dir/file", "/x", "file:///C:/x"},
    {"file:///C:/dir/file", "D|/x", "file:///D:/x"},
    {"file://host/x/y", "?q", "file://host/x/y?q"},
};

// Both strings are shown, since the same input resolves differently against different bases.
void PrintTo(const RelativeCase& c, std::ostream* out) { *out << quoted(c.input) << " against " << quoted(c.base); }

class Relative : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(Relative, ResolvesAgainstBase) {
    const RelativeCase& c = GetParam();
    const auto base = whatwg::parse(c.base);
    ASSERT_TRUE(base) << c.base;
    // &*base passes a pointer to the parsed base held in the result; base stays alive for the
    // whole call.
    const auto url = whatwg::parse(c.input, &*base);
    if (!c.href) {
        // As in the Href test, the message with url->href() is only built when url unexpectedly
        // holds a value.
        EXPECT_FALSE(url) << c.input << " parsed as " << url->href();
    } else {
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href);
    }
}

INSTANTIATE_TEST_SUITE_P(Standard, Relative, ::testing::ValuesIn(kRelativeCases), numbered<RelativeCase>);

// ------------------------------------------------ hosts

TEST(Host, Ipv4Value) {
    // Parts in hex, octal and decimal: 0xc0 is 192, 0250 is 168 (a leading 0 means octal), then 2
    // and 10, giving 192.168.2.10.
    const auto url = whatwg::parse("http://0xc0.0250.2.10/");
    ASSERT_TRUE(url && url->host);
    EXPECT_EQ(url->host->kind, HostKind::Ipv4);
    EXPECT_EQ(url->host->ipv4, 0xC0A8020Au);
}

TEST(Host, Ipv6Pieces) {
    const auto url = whatwg::parse("https://[::ffff:7f00:1]/");
    ASSERT_TRUE(url && url->host);
    // Eight 16-bit pieces in address order; the last two, 0x7f00 and 0x0001, carry 127.0.0.1.
    const std::array<uint16_t, 8> expected{0, 0, 0, 0, 0, 0xffff, 0x7f00, 1};
    EXPECT_EQ(url->host->ipv6, expected);
    // ipv6_rfc5952_text writes the mapped IPv4 tail in dotted form, unlike host serialization,
    // which keeps it in hex (see SerializerKeepsMappedAddressesInHex).
    EXPECT_EQ(whatwg::ipv6_rfc5952_text(url->host->ipv6), "::ffff:127.0.0.1");
}

TEST(Host, ParseHostDirectly) {
    // Without the second argument special-host rules apply: domains are lowercased, IPv4 forms are
    // normalized, and an empty host or a space is rejected.
    EXPECT_EQ(whatwg::parse_host("Example.COM")->serialize(), "example.com");
    EXPECT_EQ(whatwg::parse_host("[::1]")->kind, HostKind::Ipv6);
    EXPECT_EQ(whatwg::parse_host("0x7f.1")->serialize(), "127.0.0.1");
    EXPECT_FALSE(whatwg::parse_host(""));
    EXPECT_FALSE(whatwg::parse_host("a b"));
    // With true the text is parsed as an opaque host, as for non-special schemes: percent escapes
    // stay as written, and the empty string yields an Empty host instead of failing.
    EXPECT_EQ(whatwg::parse_host("a%20b", true)->serialize(), "a%20b");
    EXPECT_EQ(whatwg::parse_host("", true)->kind, HostKind::Empty);
}

struct Rfc5952Case {
    // Eight 16-bit pieces, first piece first.
    std::array<uint16_t, 8> pieces;
    const char* text;
};

// In these cases only five zero pieces followed by 0xffff get a dotted IPv4 tail; six zeros
// (IPv4-compatible) or a nonzero fifth piece stay in hex. A single zero piece is not replaced by
// "::", and of two equally long zero runs the first one is.
const Rfc5952Case kRfc5952Cases[] = {
    {{0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}, "::ffff:127.0.0.1"},
    {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x20a}, "::ffff:192.0.2.10"},
    {{0, 0, 0, 0, 0, 0xffff, 0, 0}, "::ffff:0.0.0.0"},
    {{0, 0, 0, 0, 0, 0, 0x7f00, 1}, "::7f00:1"},          // IPv4-compatible: not mapped
    {{0, 0, 0, 0, 1, 0xffff, 0x7f00, 1}, "::1:ffff:7f00:1"},
    {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
    {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
    {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
    {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
    {{0x2001, 0xdb8, 0, 1, 0, 0, 0, 1}, "2001:db8:0:1::1"},      // single zero not compressed
    {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},    // first of equal runs
    {{0x2001, 0xDB8, 0xABCD, 0, 0, 0, 0, 0xEF}, "2001:db8:abcd::ef"},
    {{1, 2, 3, 4, 5, 6, 7, 8}, "1:2:3:4:5:6:7:8"},
    {{0, 1, 0, 1, 0, 1, 0, 1}, "0:1:0:1:0:1:0:1"},
};

// These cases print their expected text, since the pieces have no string form of their own.
void PrintTo(const Rfc5952Case& c, std::ostream* out) { *out << quoted(c.text); }

class Rfc5952 : public ::testing::TestWithParam<Rfc5952Case> {};

// The function takes the pieces directly, so no parsing is involved.
TEST_P(Rfc5952, Text) { EXPECT_EQ(whatwg::ipv6_rfc5952_text(GetParam().pieces), GetParam().text); }

// Listed as Ipv6/Rfc5952.Text/caseN.
INSTANTIATE_TEST_SUITE_P(Ipv6, Rfc5952, ::testing::ValuesIn(kRfc5952Cases), numbered<Rfc5952Case>);

TEST(Host, SerializerKeepsMappedAddressesInHex) {
    // Built directly rather than parsed, so only serialize() is under test; the braced values
    // follow Host's member order, with the eight pieces last.
    whatwg::Host h{HostKind::Ipv6, {}, 0, {0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}};
    // Serialization brackets the address and keeps the mapped tail as hex pieces, where
    // ipv6_rfc5952_text would write 127.0.0.1.
    EXPECT_EQ(h.serialize(), "[::ffff:7f00:1]");
}

// ------------------------------------------------ byte-level input

TEST(Input, InvalidUtf8BecomesReplacementCharacter) {
    // Lone continuation byte, truncated sequence, encoded surrogate, overlong.
    EXPECT_EQ(whatwg::parse("http://h/\x80")->path_string(), "/%EF%BF%BD");
    // A truncated three-byte sequence ("\xE2\x82" lacks its last byte) becomes one U+FFFD, whose
    // UTF-8 bytes EF BF BD are then percent-encoded in the path.
    EXPECT_EQ(whatwg::parse("http://h/a\xE2\x82")->path_string(), "/a%EF%BF%BD");
    // An encoded surrogate is not taken as one sequence: each of its three bytes becomes its own
    // U+FFFD.
    EXPECT_EQ(whatwg::parse("http://h/\xED\xA0\x80")->path_string(), "/%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    // The overlong form C0 AF yields two replacement characters, one per byte.
    EXPECT_EQ(whatwg::parse("http://h/\xC0\xAF")->path_string(), "/%EF%BF%BD%EF%BF%BD");
    // Query and fragment replace invalid bytes the same way before encoding them.
    EXPECT_EQ(whatwg::parse("http://h/?\xFF#\xFE")->href(), "http://h/?%EF%BF%BD#%EF%BF%BD");
    // U+FFFD is not a valid domain code point; percent-decoded bytes are
    // decoded the same way.
    EXPECT_FALSE(whatwg::parse("http://a\xFF.com/"));
    // %FF decodes to a byte that is not valid UTF-8, which also becomes U+FFFD and so fails as a
    // domain code point.
    EXPECT_FALSE(whatwg::parse("http://a%FF.com/"));
}

TEST(Input, EmbeddedNulIsPartOfTheInput) {
    using namespace std::string_literals;
    // The "s" suffix makes a std::string that carries the NUL, where a plain literal would end at
    // it; in an opaque path the NUL is percent-encoded as %00.
    EXPECT_EQ(whatwg::parse("sc:a\0b"s)->href(), "sc:a%00b");
    // In a special host the same NUL makes parsing fail.
    EXPECT_FALSE(whatwg::parse("http://a\0b/"s));
}

TEST(Url, SpecialSchemesAndDefaultPorts) {
    EXPECT_TRUE(whatwg::parse("file:///")->is_special());
    EXPECT_FALSE(whatwg::parse("sc:x")->is_special());
    // default_port returns an optional that is set only for schemes with a default port; file is
    // special (see above) but has none.
    EXPECT_EQ(whatwg::default_port("https"), 443);
    EXPECT_EQ(whatwg::default_port("ftp"), 21);
    EXPECT_FALSE(whatwg::default_port("file"));
    EXPECT_FALSE(whatwg::default_port("sc"));
}

TEST(Url, OpaquePathIsOneString) {
    const auto url = whatwg::parse("mailto:x@y?z");
    ASSERT_TRUE(url);
    // For an opaque path the whole text before '?' is the one element of path; the "z" after '?'
    // goes to the query.
    EXPECT_TRUE(url->opaque_path);
    ASSERT_EQ(url->path.size(), 1u);
    EXPECT_EQ(url->path[0], "x@y");
    EXPECT_FALSE(url->host);
}

TEST(Url, PathSegments) {
    const auto url = whatwg::parse("http://h/a//b/");
    ASSERT_TRUE(url);
    // Segments are stored without slashes: "//" yields an empty segment and the trailing slash an
    // empty last one.
    EXPECT_EQ(url->path, (std::vector<std::string>{"a", "", "b", ""}));
}

}  // namespace
