// Checking and normalising the store-server address.

#include "server_address.hpp"

#include <gtest/gtest.h>

namespace {

using quellor::SettingsError;

std::string outcome(std::string_view input) {
    const auto result = quellor::normalize_server_address(input);
    if (const auto* error = std::get_if<SettingsError>(&result)) return std::string(quellor::settings_error_text(*error));
    return std::get<std::string>(result);
}

TEST(ServerAddress, Normalises) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  HTTPS://192.0.2.10:443/api/  ", "https://192.0.2.10/api"},
        {"https://192.0.2.10", "https://192.0.2.10"},
        {"https://192.0.2.10/", "https://192.0.2.10"},
        {"https://192.0.2.10//", "https://192.0.2.10"},
        {"https://192.0.2.10:8443/api#top", "https://192.0.2.10:8443/api"},
        {"https://192.0.2.10:80/", "https://192.0.2.10:80"},
        {"http://localhost:80/", "http://localhost"},
        {"http://LOCALHOST:5183/", "http://localhost:5183"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]"},
        {"https://[::ffff:7f00:1]/", "https://[::ffff:127.0.0.1]"},
        {"https://[2001:DB8:0:0:0:0:0:1]/", "https://[2001:db8::1]"},
        {"https://:@store.example/", "https://store.example"},
        {"http://127.1/", "http://127.0.0.1"},
        {"https://bücher.example/pos/", "https://xn--bcher-kva.example/pos"},
        {"https://store.example/a b/", "https://store.example/a%20b"},
        {"\xE3\x80\x80https://store.example\xE2\x80\xA8", "https://store.example"}, // U+3000 and U+2028 trimmed
        {"\xC2\x85https://store.example\xC2\xA0", "https://store.example"},         // U+0085 and U+00A0
        {"\t\n\v\f\r https://store.example \t", "https://store.example"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(input), expected) << input;
}

TEST(ServerAddress, Refuses) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "Missing"},
        {"   ", "Missing"},
        {"\xE3\x80\x80", "Missing"},
        {"http://127.0.0.2", "Insecure"},
        {"http://localhost.", "Insecure"},
        {"http://192.0.2.10", "Insecure"},
        {"http://[::ffff:7f00:1]", "Insecure"},
        {"http://store.example/", "Insecure"},
        {"192.0.2.10", "Invalid"},
        {"ftp://192.0.2.10", "Invalid"},
        {"https://", "Invalid"},
        {"https://192.0 .2.10/", "Invalid"},
        {"https://user@store.example/", "Invalid"},
        {"https://user:pass@store.example/", "Invalid"},
        {"https://:pass@store.example/", "Invalid"},
        {"https://localhost/?", "Invalid"},
        {"https://localhost/?a=1", "Invalid"},
        {"http://user@store.example/", "Invalid"}, // user names are tested before hosts
        {"ws://localhost/", "Invalid"},
        {"\xE2\x80\x8Bhttps://store.example", "Invalid"}, // U+200B is not white space
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(input), expected) << input;
}

TEST(ServerAddress, LengthLimit) {
    const std::string base = "https://store.example/";
    const std::size_t limit = quellor::kMaxServerAddressBytes;
    const std::string at_limit = base + std::string(limit - base.size(), 'a');
    const std::string blanks(10000, ' ');
    const std::pair<std::string, std::string> cases[] = {
        {at_limit, at_limit},
        {at_limit + "a", "Invalid"},
        {blanks + at_limit + blanks, at_limit}, // the limit applies after trimming
        {base + std::string(100 * 1024 * 1024, 'a'), "Invalid"},
        {std::string(limit + 1, ' '), "Missing"},
        // Short enough as typed, too long once percent-encoded: 1,000 U+00FF become 6,000
        // bytes. Stored, it would be refused the next time it is saved.
        {base + [] { std::string s; for (int i = 0; i < 1000; ++i) s += "\xC3\xBF"; return s; }(), "Invalid"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(input), expected) << input.size() << " bytes";
}

// What the check accepts, it accepts again unchanged (found by fuzzing: a path of
// bytes that are not UTF-8 grew past the bound once each became an encoded U+FFFD).
TEST(ServerAddress, AcceptedAddressesAreAcceptedAgainUnchanged) {
    const std::string invalid_bytes(300, '\xFF');
    const std::string cases[] = {
        "https://t/t/osp6://\\\\\\" + invalid_bytes,
        "  HTTPS://Store.Example:443/a/./b/../c//  ",
        "http://[0:0::1]:8080/api/v1/",
        "https://xn--mgbh0fb.example/%D9%85/",
    };
    for (const std::string& input : cases) {
        const auto first = quellor::normalize_server_address(input);
        if (const auto* address = std::get_if<std::string>(&first)) {
            EXPECT_EQ(outcome(*address), *address) << input;
        }
    }
    EXPECT_EQ(outcome(cases[0]), "Invalid"); // 300 x "%EF%BF%BD" is over the bound
}

TEST(ServerAddress, LoopbackHostsAreExactlyThree) {
    for (std::string_view host : {"localhost", "127.0.0.1", "::1"}) EXPECT_TRUE(quellor::is_loopback_host(host));
    for (std::string_view host : {"LOCALHOST", "localhost.", "127.0.0.2", "[::1]", "0:0:0:0:0:0:0:1", ""}) {
        EXPECT_FALSE(quellor::is_loopback_host(host)) << host;
    }
}

} // namespace
