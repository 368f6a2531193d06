// JSON text from pages: lone surrogate escapes must not cost the whole message.

#include "fw/page_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

TEST(PageJson, LoneSurrogateEscapesBecomeReplacementCharacters) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"m":"a\ud83d"})", R"({"m":"a\ufffd"})"},
        {R"({"m":"\ude00b"})", R"({"m":"\ufffdb"})"},
        {R"({"m":"\ud83d\ude00"})", R"({"m":"\ud83d\ude00"})"},          // a proper pair stays
        {R"({"m":"\ud83d\ud83d\ude00"})", R"({"m":"\ufffd\ud83d\ude00"})"},
        {R"({"m":"\\ud83d"})", R"({"m":"\\ud83d"})"},                     // an escaped backslash
        {R"({"m":"\"\ud800"})", R"({"m":"\"\ufffd"})"},
        {R"({"\udc00":1})", R"({"\ufffd":1})"},
        {R"([1,"x",{"a":null}])", R"([1,"x",{"a":null}])"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(fw::replace_lone_surrogate_escapes(input), expected) << input;
}

// parse_page_json returns either a json value or a PageJsonError, and this helper only asks which
// one.
bool parses(std::string_view text, std::size_t max_depth = fw::kMaxPageJsonDepth) {
    return std::holds_alternative<nlohmann::json>(fw::parse_page_json(text, max_depth));
}

// If parsing unexpectedly succeeds, the test is marked failed and NotJson is returned so the
// caller's comparison can still run.
fw::PageJsonError failure(std::string_view text, std::size_t max_depth = fw::kMaxPageJsonDepth) {
    const auto parsed = fw::parse_page_json(text, max_depth);
    EXPECT_TRUE(std::holds_alternative<fw::PageJsonError>(parsed)) << text;
    return std::holds_alternative<fw::PageJsonError>(parsed) ? std::get<fw::PageJsonError>(parsed)
                                                             : fw::PageJsonError::NotJson;
}

// nested(3) gives "[[[]]]". With "{\"a\":" and "}" each level is instead an object holding the
// next one under key a.
std::string nested(std::size_t depth, std::string_view open = "[", std::string_view close = "]") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(PageJson, ParsesWhatAPageSends) {
    const auto cut = fw::parse_page_json(R"({"record":{"message":"ok \ud83d"}})");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(cut));
    // A lone surrogate no longer fails the whole message: it decodes to U+FFFD, which is EF BF BD
    // in UTF-8.
    EXPECT_EQ(std::get<nlohmann::json>(cut).at("record").at("message").get<std::string>(), "ok \xEF\xBF\xBD");
    EXPECT_EQ(failure("{"), fw::PageJsonError::NotJson);
    EXPECT_EQ(failure(""), fw::PageJsonError::NotJson);
    EXPECT_TRUE(parses("null"));
}

TEST(PageJson, TextAfterANulIsStillRead) {
    using namespace std::string_view_literals;
    EXPECT_EQ(failure("{}\0zz"sv), fw::PageJsonError::NotJson);
    EXPECT_EQ(failure("{\"webAppUrl\":\"https://x.test\"}\0"sv), fw::PageJsonError::NotJson);
    EXPECT_EQ(failure("\"a\0b\""sv), fw::PageJsonError::NotJson); // a raw control character in a string
    const auto escaped = fw::parse_page_json(R"("a\u0000b")");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(escaped));
    EXPECT_EQ(std::get<nlohmann::json>(escaped).get<std::string>(), "a\0b"sv);
}

TEST(PageJson, NestingLimit) {
    const std::size_t limit = fw::kMaxPageJsonDepth;
    struct Case {
        std::string text;
        bool too_deep;
    };
    // With the object pattern, limit+1 levels of "[{\"a\":" nest 2·(limit+1) deep. The unclosed
    // and trailing-bracket cases show that depth is judged over the whole text before syntax. Such
    // input is reported as TooDeep rather than NotJson.
    const Case cases[] = {
        {nested(limit), false},
        {nested(limit + 1), true},
        {nested(limit, "{\"a\":", "}"), false},
        {nested(limit + 1, "[{\"a\":", "}]"), true},
        {nested(100000), true},
        {nested(100000, "[", ""), true},                       // never closed: still refused as too deep
        {"[\"" + std::string(1000, '[') + "\"]", false},      // brackets inside a string do not count
        {"[\"\\\"" + std::string(1000, '[') + "\"]", false}, // nor after an escaped quote
        {std::string(limit, '[') + std::string(limit, ']') + std::string(limit + 5, '['), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // Every case flagged by nests_deeper_than must also make parse_page_json fail with
        // TooDeep.
        EXPECT_EQ(fw::nests_deeper_than(c.text, limit), c.too_deep);
        if (c.too_deep) {
            EXPECT_EQ(failure(c.text), fw::PageJsonError::TooDeep);
        }
    }
    // Side by side is not deeper.
    std::string wide = "[";
    // Each sibling is limit−1 deep, and the outer array adds one, giving exactly limit. Depth is
    // therefore the maximum nesting, not a total over siblings.
    for (int i = 0; i < 1000; ++i) wide += (i ? "," : "") + nested(limit - 1);
    wide += "]";
    EXPECT_TRUE(parses(wide));
    // A flat array of bytes is depth one.
    EXPECT_TRUE(parses("[0,1,255]", 1));
    // With a maximum of 1, [[0]] has depth 2 and is refused.
    EXPECT_EQ(failure("[[0]]", 1), fw::PageJsonError::TooDeep);
}

} // namespace
