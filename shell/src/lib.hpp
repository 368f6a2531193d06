#pragma once
// Start-up of the workstation: the logger, the application and its main window.

#include "fw/app.hpp"
#include "fw/log.hpp"

#include <functional>

namespace quellor {

inline constexpr std::string_view kLibTarget = "quellor_desktop_lib";

// Writes one line per record to standard error: "[LEVEL] target message".
class StderrLogger final : public fw::log::Logger {
public:
    explicit StderrLogger(fw::log::LevelFilter max_level) : max_level_(max_level) {}
    bool enabled(const fw::log::Metadata& metadata) const override;
    void log(const fw::log::Record& record) const override;
    void flush() const override {}

private:
    fw::log::LevelFilter max_level_;
};

// Extra start-up work for test harnesses; the workstation passes none.
struct RunHooks {
    std::function<void(const fw::AppHandle&)> after_setup;
    // Sees every call that reaches the native commands, before it is answered.
    std::function<void(const fw::CommandCall&)> on_command;
};

// Starts the workstation; never returns.
[[noreturn]] void run();
[[noreturn]] void run_with(RunHooks hooks);

fw::Result<> setup_app(const fw::AppHandle& app);
void focus_main_window(const fw::AppHandle& app, std::vector<std::string> args, std::string cwd);

fw::AppContext build_app_context(fw::AssetTable assets);
fw::AssetTable built_in_asset_table();

} // namespace quellor
