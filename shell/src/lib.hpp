#pragma once
// Start-up of the workstation: the logger, the application and its main window.

#include "fw/app.hpp"
#include "fw/log.hpp"
#include "line_writer.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quellor {

inline constexpr std::string_view kLibTarget = "quellor_desktop_lib";

// Writes one line per record to standard error: "[LEVEL] target message". Lines are
// written by a thread of its own (LineWriter), so a caller never waits for whoever reads
// standard error; when the reader falls behind by more than `max_queued_bytes`, lines
// are dropped and a WARN line says how many.
class StderrLogger final : public fw::log::Logger {
public:
    static constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    // How long flush() waits for a reader that takes nothing.
    static constexpr unsigned kFlushPatienceMs = 1000;

    explicit StderrLogger(fw::log::LevelFilter max_level, int fd = 2, std::size_t max_queued_bytes = kMaxQueuedBytes);
    bool enabled(const fw::log::Metadata& metadata) const override;
    void log(const fw::log::Record& record) const override;
    // Waits until the queued lines are written, or the reader has taken nothing for a while.
    void flush() const override;
    void count_dropped(std::size_t count) const override;

private:
    fw::log::LevelFilter max_level_;
    std::unique_ptr<LineWriter> writer_;
};

// The logger's line for one record, with its line end.
std::string format_log_line(fw::log::Level level, std::string_view target, std::string_view message);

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

// The line a launch writes when another instance, which its socket does not reach, runs on
// `data_dir`; control characters of the folder's name are written as \xNN.
std::string data_dir_in_use_line(const std::filesystem::path& data_dir);
// The line a launch writes when it cannot lock `data_dir`: `problem` is what is wrong with the
// folder's lock file (`lock_file_problem`) or with the folder itself; written as above.
std::string data_dir_unlockable_line(const std::filesystem::path& data_dir, std::string_view problem,
                                     bool lock_file_problem);

fw::AppContext build_app_context(fw::AssetTable assets);
fw::AssetTable built_in_asset_table();

} // namespace quellor
