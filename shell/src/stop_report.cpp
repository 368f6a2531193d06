/*
 * Builds and logs the line written when a stop signal closes the workstation, naming the sales
 * that the main window's page holds only in memory. report_memory_only_sales asks the page's
 * reporting function, if it exists, and stop_report_line turns the JSON answer into a line. When
 * the evaluation itself fails, unanswered_stop_report_line builds the line from the keys last
 * stored by remember_memory_only_sales. The callback then logs the line and calls done. The
 * remembered keys are shared state guarded by one mutex.
 */
#include "stop_report.hpp"

#include "lib.hpp"

#include <nlohmann/json.hpp>

#include <mutex>

namespace quellor {
namespace {

std::mutex reported_mutex;
std::vector<std::string> reported_keys;

// The list is returned as a copy, so the lock is not held while the line is built.
std::vector<std::string> last_reported() {
    std::lock_guard lock(reported_mutex);
    return reported_keys;
}

// Singular and plural: 1 gives "1 sale was kept in memory only and is lost", 3 gives "3 sales were
// kept...".
std::string memory_only_text(std::size_t count) {
    return std::to_string(count) +
           (count == 1 ? " sale was kept in memory only and is lost" : " sales were kept in memory only and are lost");
}

std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    // The separator is added before every key but the first: {"A1", "B2"} gives "A1, B2".
    for (const std::string& key : keys) text.append(text.empty() ? "" : ", ").append(key);
    return text;
}

} // namespace

void remember_memory_only_sales(std::vector<std::string> keys) {
    std::lock_guard lock(reported_mutex);
    // The new list replaces the old one, and an empty list records that the page last kept
    // nothing.
    reported_keys = std::move(keys);
}

StopReportLine unanswered_stop_report_line(std::string_view signal_name, std::string_view failure,
                                           const std::vector<std::string>& last_reported) {
    const std::string prefix = std::string(signal_name) + ": the page could not answer (" + std::string(failure) + ")";
    // With no remembered keys, the failure is only a warning, because nothing is known to be lost.
    if (last_reported.empty()) {
        return {fw::log::Level::Warn, prefix + "; it last said it kept no sale in memory only"};
    }
    return {fw::log::Level::Error, prefix + "; as it last said, " + memory_only_text(last_reported.size()) +
                                       " with this workstation: " + joined(last_reported)};
}

std::optional<StopReportLine> stop_report_line(std::string_view signal_name, std::string_view answer_json) {
    const std::string prefix = std::string(signal_name) + ": ";
    // Parsing with exceptions off yields a discarded value on malformed text, not null. Only a
    // literal null, which the expression returns when the function is absent, reaches the first
    // branch. Malformed text falls through to the warning.
    const auto answer = nlohmann::json::parse(answer_json, nullptr, false);
    if (answer.is_null()) {
        // The page has not started (or is not the workstation's): it holds no sale.
        return std::nullopt;
    }
    // Lookup happens only on an object; anything else takes the end() sentinel and gets the
    // warning.
    const auto keys = answer.is_object() ? answer.find("keys") : answer.end();
    if (keys == answer.end() || !keys->is_array()) {
        return StopReportLine{fw::log::Level::Warn, prefix + "the page did not say which sales it keeps in memory only"};
    }
    std::vector<std::string> named;
    for (const auto& key : *keys) {
        // Entries that are not strings are skipped: {"keys":[1,"A7"]} names only A7.
        if (key.is_string()) named.push_back(key.get<std::string>());
    }
    // An empty array, or one with no strings, means nothing is lost, so no line is logged.
    if (named.empty()) return std::nullopt;
    return StopReportLine{fw::log::Level::Error,
                          prefix + memory_only_text(named.size()) + " with this workstation: " + joined(named)};
}

void report_memory_only_sales(const fw::AppHandle& app, std::string_view signal_name, std::function<void()> done) {
    const auto window = app.get_window("main");
    if (!window) {
        // Without a main window there is no page to ask, so the stop continues at once.
        done();
        return;
    }
    const std::string function(kMemoryOnlySalesFunction);
    // The guard makes the page answer null when the function is missing, rather than throwing.
    window->evaluate("typeof window." + function + " === 'function' ? window." + function + "() : null",
                     [name = std::string(signal_name), done = std::move(done)](fw::Result<std::string> answer) {
                         std::optional<StopReportLine> line;
                         if (answer) {
                             line = stop_report_line(name, answer.value());
                         } else {
                             line = unanswered_stop_report_line(name, answer.error().message, last_reported());
                         }
                         // The level is checked before the record is built, so a filtered-out line
                         // costs nothing.
                         if (line && fw::log::enabled(line->level)) {
                             fw::log::dispatch(fw::log::Record{{line->level, kLibTarget}, line->message, kLibTarget, "src/lib", 0});
                         }
                         // done runs on every path once the answer is handled, so the windows
                         // always get to close.
                         done();
                     });
}

} // namespace quellor
