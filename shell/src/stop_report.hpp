#pragma once
// What the workstation says when a stop signal closes it: the sales that the main window's
// page holds in memory only are lost with the process, and are named in the log.

#include "fw/app.hpp"
#include "fw/log.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellor {

// The page's function that answers, once the writes under way have ended or a few seconds have
// passed, with {"keys": [...]}: the keys of the sales it holds in memory only.
inline constexpr std::string_view kMemoryOnlySalesFunction = "__quellorMemoryOnlySales";

// The log message for the page's answer `answer_json` to a stop by `signal_name`: an error that
// names every sale kept in memory only, nothing when there is none, or what the page failed to
// say (a warning) when the answer is not of that form.
struct StopReportLine {
    fw::log::Level level;
    std::string message;
};
std::optional<StopReportLine> stop_report_line(std::string_view signal_name, std::string_view answer_json);

// What the main window's page last said it holds in memory only (note_memory_only_sales); a
// stop whose page cannot answer names these.
void remember_memory_only_sales(std::vector<std::string> keys);

// The line for a stop whose page could not answer (`failure`), from what it last said.
StopReportLine unanswered_stop_report_line(std::string_view signal_name, std::string_view failure,
                                           const std::vector<std::string>& last_reported);

// The stop hook: asks the main window's page, logs its answer, then lets the windows close.
void report_memory_only_sales(const fw::AppHandle& app, std::string_view signal_name, std::function<void()> done);

} // namespace quellor
