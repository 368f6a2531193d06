// The line a stop signal leaves about the sales that only the page's memory holds.

#include "stop_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each case pairs the raw text the page answered with the line expected from it. An empty level
// means no line is written, and the message is then unused.
struct Case {
    const char* name;
    const char* answer;
    std::optional<fw::log::Level> level;
    const char* message;
};

class StopReportLine : public ::testing::TestWithParam<Case> {};

// The signal name is passed through as the message's prefix, so every expected message here starts
// with "SIGTERM: ".
TEST_P(StopReportLine, NamesEverySaleKeptInMemoryOnlyOrSaysWhatThePageDidNot) {
    const auto line = quellor::stop_report_line("SIGTERM", GetParam().answer);
    // ASSERT rather than EXPECT so that a mismatch stops before level is dereferenced below. On
    // failure it prints the unexpected message, or "no line".
    ASSERT_EQ(line.has_value(), GetParam().level.has_value()) << (line ? line->message : "no line");
    if (!line) return;
    EXPECT_EQ(line->level, *GetParam().level);
    EXPECT_EQ(line->message, GetParam().message);
}

// One key and two keys check singular and plural wording, with keys joined by ", " in the order
// given. An empty list or a JSON null gives no line, while a non-object, a non-list "keys" or
// unparsable text gives a Warn. The lambda names each instance after Case::name, so names must
// stay unique.
INSTANTIATE_TEST_SUITE_P(
    Answers, StopReportLine,
    ::testing::Values(
        Case{"one", R"({"keys":["pos_sale_1"]})", fw::log::Level::Error,
             "SIGTERM: 1 sale was kept in memory only and is lost with this workstation: pos_sale_1"},
        Case{"two", R"({"keys":["pos_sale_1","pos_sale_2"]})", fw::log::Level::Error,
             "SIGTERM: 2 sales were kept in memory only and are lost with this workstation: pos_sale_1, pos_sale_2"},
        Case{"none", R"({"keys":[]})", std::nullopt, ""},
        // A page that is not the workstation's, or has not started: it holds no sale.
        Case{"no_page_function", "null", std::nullopt, ""},
        Case{"not_an_object", R"("keys")", fw::log::Level::Warn, "SIGTERM: the page did not say which sales it keeps in memory only"},
        Case{"keys_not_a_list", R"({"keys":"pos_sale_1"})", fw::log::Level::Warn,
             "SIGTERM: the page did not say which sales it keeps in memory only"},
        Case{"not_json", "{", fw::log::Level::Warn, "SIGTERM: the page did not say which sales it keeps in memory only"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With no answer, the reason goes in parentheses and the last reported keys decide the level: any
// key gives Error and names them, and none gives Warn.
TEST(UnansweredStopReportLine, NamesTheSalesThePageLastReportedOrSaysItReportedNone) {
    const auto named = quellor::unanswered_stop_report_line("SIGINT", "the web process is gone", {"pos_sale_1", "pos_sale_2"});
    EXPECT_EQ(named.level, fw::log::Level::Error);
    EXPECT_EQ(named.message, "SIGINT: the page could not answer (the web process is gone); as it last said, 2 sales were kept in "
                             "memory only and are lost with this workstation: pos_sale_1, pos_sale_2");
    const auto none = quellor::unanswered_stop_report_line("SIGINT", "the web process is gone", {});
    EXPECT_EQ(none.level, fw::log::Level::Warn);
    EXPECT_EQ(none.message, "SIGINT: the page could not answer (the web process is gone); it last said it kept no sale in memory only");
}

} // namespace
