// JSON text from pages: lone surrogate escapes must not cost the whole message.

#include "fw/page_json.hpp"

#include <gtest/gtest.h>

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

TEST(PageJson, ParsesWhatAPageSends) {
    const auto cut = fw::parse_page_json(R"({"record":{"message":"ok \ud83d"}})");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->at("record").at("message").get<std::string>(), "ok \xEF\xBF\xBD");
    EXPECT_FALSE(fw::parse_page_json("{").has_value());
    EXPECT_FALSE(fw::parse_page_json("").has_value());
    EXPECT_TRUE(fw::parse_page_json("null").has_value());
}

} // namespace
