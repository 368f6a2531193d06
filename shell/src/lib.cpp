/*
 * Starts the desktop shell. It installs a standard-error logger, then registers on the framework
 * builder the single-instance guard, the command dispatcher and the setup, download and
 * stop-signal handlers. It then builds the application context on a large-stack thread and runs
 * the app. Log lines go from StderrLogger to a LineWriter that is given a queued-byte limit and a
 * way to word its dropped-line warning. The early-exit paths write one line straight to standard
 * error and end with std::_Exit, so no static destructors run under the framework's threads.
 */
#include "lib.hpp"

#include "app_files.hpp"
#include "commands.hpp"
#include "crash_page.hpp"
#include "download_notice.hpp"
#include "serial_worker.hpp"
#include "stop_report.hpp"
#include "scan_bridge_js.hpp"
#include "fw/dir_lock.hpp"
#include "fw/single_instance.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quellor {

// Example: message m from target t becomes "[<level name>] t m" plus a newline; the reserve covers
// the five added characters.
std::string format_log_line(fw::log::Level level, std::string_view target, std::string_view message) {
    const std::string_view name = fw::log::level_name(level);
    std::string line;
    line.reserve(name.size() + target.size() + message.size() + 5);
    line.append("[").append(name).append("] ").append(target).append(" ").append(message).append("\n");
    return line;
}

// The writer gets a callback that turns a count of dropped lines into one warning line: 3 gives "3
// log lines were dropped: standard error was not being read", and 1 uses "was".
StderrLogger::StderrLogger(fw::log::LevelFilter max_level, int fd, std::size_t max_queued_bytes)
    : max_level_(max_level),
      writer_(std::make_unique<LineWriter>(fd, max_queued_bytes, [](std::size_t dropped) {
          return format_log_line(fw::log::Level::Warn, kLibTarget,
                                 std::to_string(dropped) + (dropped == 1 ? " log line was" : " log lines were") +
                                     " dropped: standard error was not being read");
      })) {}

bool StderrLogger::enabled(const fw::log::Metadata& metadata) const {
    return fw::log::passes(metadata.level, max_level_);
}

void StderrLogger::log(const fw::log::Record& record) const {
    // The level is checked again here, so a record that arrives without enabled being asked is
    // still held to max_level_.
    if (!fw::log::passes(record.metadata.level, max_level_)) return;
    writer_->submit(format_log_line(record.metadata.level, record.metadata.target, record.message));
}

void StderrLogger::flush() const { writer_->flush(kFlushPatienceMs); }

// Records dropped elsewhere are added to the writer's count, so they are reported in the same
// warning.
void StderrLogger::count_dropped(std::size_t count) const { writer_->count_dropped(count); }

fw::Result<> setup_app(const fw::AppHandle& app) {
    // The launch line is only built when Info passes the global filter; the record carries this
    // target and a fixed source location.
    if (fw::log::enabled(fw::log::Level::Info)) {
        fw::log::dispatch(fw::log::Record{{fw::log::Level::Info, kLibTarget},
                                          "launching native Quellor desktop workstation",
                                          kLibTarget,
                                          "src/lib",
                                          115});
    }
    // A write cut short by a kill leaves its temporary file, which may hold a session:
    // cleared first thing, on the file worker, before any call from the page.
    (void)blocking_work().post([app] {
        // With no data directory there is nothing to clean. The result of post is ignored, so a
        // refused post simply skips the cleanup.
        if (const auto dir = app.path().app_data_dir()) remove_stale_temporary_files(dir.value());
    });
    auto window = fw::WindowBuilder(app, "main", "index.html")
                      .title("Quellor")
                      .inner_size(1280, 820)
                      .min_inner_size(940, 600)
                      .resizable(true)
                      .center()
                      .initialization_script(std::string(kScanBridgeScript))
                      .crash_page(std::string(kCrashPageHtml))
                      .build();
    // A main window that cannot be built makes setup fail with the builder's error.
    if (!window) return window.error();
    return {};
}

namespace {

// One line whatever a name holds: control characters are written as \xNN.
std::string one_line(std::string_view text) {
    // Example: "a\nb" becomes "a\x0ab". Bytes from 0x80 up are kept, so UTF-8 folder names stay
    // readable.
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            shown.append("\\x").push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0xF]);
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

// Nothing is open yet: the line goes straight to standard error, after what was logged before.
[[noreturn]] void end_before_any_window(const std::string& line) {
    fw::log::flush();
    std::fwrite(line.data(), 1, line.size(), stderr);
    // std::_Exit flushes no stdio stream, so standard error is flushed by hand before it.
    std::fflush(stderr);
    std::_Exit(1); // the threads that building started stay untouched
}

} // namespace

std::string data_dir_in_use_line(const std::filesystem::path& data_dir) {
    return "Quellor is already running on the data folder " + one_line(data_dir.string()) +
           ", started from another session or terminal; this launch ends. Close that workstation to start one here.\n";
}

std::string data_dir_unlockable_line(const std::filesystem::path& data_dir, std::string_view problem,
                                     bool lock_file_problem) {
    // lock_file_problem picks the subject: either "its lock file <name> " or "the folder ",
    // followed by the one-line problem.
    const std::string what = lock_file_problem ? "its lock file " + std::string(fw::DirLock::kFileName) + " "
                                               : std::string("the folder ");
    return "Quellor cannot start on the data folder " + one_line(data_dir.string()) + ": " + what +
           one_line(problem) +
           "; this launch ends, since another workstation could be using the same folder unseen.\n";
}

// This and end_data_dir_unlockable are handed to the single-instance plugin in run_with; neither
// returns.
[[noreturn]] void end_data_dir_in_use(const std::filesystem::path& data_dir) {
    end_before_any_window(data_dir_in_use_line(data_dir));
}

[[noreturn]] void end_data_dir_unlockable(const std::filesystem::path& data_dir, const std::string& problem,
                                          bool lock_file_problem) {
    end_before_any_window(data_dir_unlockable_line(data_dir, problem, lock_file_problem));
}

// The arguments after the handle are ignored; only the main window is focused, and only when it
// exists.
void focus_main_window(const fw::AppHandle& app, std::vector<std::string>, std::string) {
    if (auto window = app.get_window("main")) {
        (void)window->set_focus();
    }
}

namespace {

// Shared between the caller and the builder thread: the thread fills context or failure, and the
// caller reads them only after pthread_join.
struct ContextThread {
    fw::AssetTable assets;
    std::optional<fw::AppContext> context;
    std::string failure;
};

void* build_context_on_thread(void* data) {
    auto& job = *static_cast<ContextThread*>(data);
    // No exception may leave a thread's start routine, so each one is caught; either context is
    // set or failure records why it is not.
    try {
        job.context.emplace(build_app_context(job.assets));
    } catch (const std::exception& error) {
        job.failure = error.what();
    } catch (...) {
        job.failure = "an unknown error";
    }
    return nullptr;
}

// The context is large; it is built on its own thread with an 8 MiB stack.
fw::AppContext build_context_off_main(fw::AssetTable assets) {
    ContextThread job{assets, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The build gets 8 * 1024 * 1024 = 8,388,608 bytes of stack instead of the default.
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, build_context_on_thread, &job); error != 0) {
        pthread_attr_destroy(&attributes);
        fw::fatal("unable to create thread with 8MiB stack: " + fw::os_error_text(error));
    }
    pthread_attr_destroy(&attributes);
    // The thread is named gen-app-context, the name the failure line below quotes.
    pthread_setname_np(thread, "gen-app-context");
    if (const int error = pthread_join(thread, nullptr); error != 0) {
        fw::fatal("failed to join the application context thread: " + fw::os_error_text(error));
    }
    // An empty context means the build threw. Its reason is printed after the queued log lines,
    // and fw::fatal then ends the process.
    if (!job.context) {
        fw::log::flush();
        std::fprintf(stderr, "thread 'gen-app-context' failed: %s\n", job.failure.c_str());
        fw::fatal("the generated application context failed during its creation");
    }
    return std::move(*job.context);
}

} // namespace

// Runs with no hooks: no command observer and no ready callback.
void run() { run_with({}); }

void run_with(RunHooks hooks) {
    // The level limit is only set when set_logger accepted this logger.
    if (fw::log::set_logger(std::make_unique<StderrLogger>(fw::log::LevelFilter::Info))) {
        fw::log::set_max_level(fw::log::LevelFilter::Info);
    }

    fw::Builder builder = fw::Builder::default_builder();
    auto guard = fw::single_instance_plugin(focus_main_window, end_data_dir_in_use, end_data_dir_unlockable);
    if (!guard) fw::fatal("valid plugin: " + guard.error().message);
    builder.plugin(std::move(guard.value()));
    // When an observer is given, it sees each call before dispatch_command claims and answers it.
    if (hooks.on_command) {
        builder.invoke_handler([observe = std::move(hooks.on_command)](fw::CommandCall call) {
            observe(call);
            return dispatch_command(std::move(call));
        });
    } else {
        builder.invoke_handler(dispatch_command);
    }
    builder.setup(setup_app);
    builder.on_download(show_download_notice);
    builder.on_stop_signal(report_memory_only_sales);
    if (hooks.after_setup) builder.on_ready(std::move(hooks.after_setup));

    // The context is built after the builder is fully configured and before the app is built from
    // it.
    fw::AppContext context = build_context_off_main(built_in_asset_table());
    auto app = std::move(builder).build(std::move(context));
    // A failed build is reported after the queued log lines and ends with exit code 2, while the
    // data-folder exits use 1.
    if (!app) {
        fw::log::flush();
        std::fprintf(stderr, "Quellor exited with an error: %s\n", app.error().message.c_str());
        std::fflush(stderr);
        std::_Exit(2); // no static destructors under the threads that building started
    }
    app.value().run();
}

} // namespace quellor
