#include "stop_report.hpp"

#include "lib.hpp"

#include <nlohmann/json.hpp>

namespace quellor {

std::optional<StopReportLine> stop_report_line(std::string_view signal_name, std::string_view answer_json) {
    const std::string prefix = std::string(signal_name) + ": ";
    const auto answer = nlohmann::json::parse(answer_json, nullptr, false);
    if (answer.is_null()) {
        // The page has not started (or is not the workstation's): it holds no sale.
        return std::nullopt;
    }
    const auto keys = answer.is_object() ? answer.find("keys") : answer.end();
    if (keys == answer.end() || !keys->is_array()) {
        return StopReportLine{fw::log::Level::Warn, prefix + "the page did not say which sales it keeps in memory only"};
    }
    std::string named;
    std::size_t count = 0;
    for (const auto& key : *keys) {
        if (!key.is_string()) continue;
        named.append(count == 0 ? "" : ", ").append(key.get<std::string>());
        ++count;
    }
    if (count == 0) return std::nullopt;
    return StopReportLine{fw::log::Level::Error,
                          prefix + std::to_string(count) +
                              (count == 1 ? " sale was kept in memory only and is lost" : " sales were kept in memory only and are lost") +
                              " with this workstation: " + named};
}

void report_memory_only_sales(const fw::AppHandle& app, std::string_view signal_name, std::function<void()> done) {
    const auto window = app.get_window("main");
    if (!window) {
        done();
        return;
    }
    const std::string function(kMemoryOnlySalesFunction);
    window->evaluate("typeof window." + function + " === 'function' ? window." + function + "() : null",
                     [name = std::string(signal_name), done = std::move(done)](fw::Result<std::string> answer) {
                         std::optional<StopReportLine> line;
                         if (answer) {
                             line = stop_report_line(name, answer.value());
                         } else {
                             line = StopReportLine{fw::log::Level::Warn,
                                                   name + ": the page could not say which sales it keeps in memory only: " +
                                                       answer.error().message};
                         }
                         if (line && fw::log::enabled(line->level)) {
                             fw::log::dispatch(fw::log::Record{{line->level, kLibTarget}, line->message, kLibTarget, "src/lib", 0});
                         }
                         done();
                     });
}

} // namespace quellor
