#pragma once
// The application builder, the running application and its handle.

#include "fw/context.hpp"
#include "fw/downloads.hpp"
#include "fw/result.hpp"
#include "fw/window.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fw {

namespace detail {
struct AppState;
}

class AppHandle;

// Resolves the application's well-known directories.
class PathResolver {
public:
    explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}
    // Linux: $XDG_DATA_HOME (or ~/.local/share) / identifier;
    // macOS: ~/Library/Application Support / identifier. "unknown path" without a home.
    Result<std::filesystem::path> app_data_dir() const;
    // Linux: $XDG_CACHE_HOME (or ~/.cache) / identifier;
    // macOS: ~/Library/Caches / identifier. "unknown path" without a home.
    Result<std::filesystem::path> app_cache_dir() const;

private:
    std::string identifier_;
};

// One command call from a page. Exactly one of resolve/reject answers it. A call
// may be moved to another thread and answered there later; one that is dropped
// unanswered runs its `Dropped` callback instead.
class CommandCall {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Body = std::variant<nlohmann::json, Bytes>;
    // Replies keep the order of object members as the command built them.
    using Reply = std::function<void(bool ok, const nlohmann::ordered_json& value)>;
    using Dropped = std::function<void()>;

    CommandCall(std::string name, Body body, std::string window_label, std::shared_ptr<detail::AppState> app,
                Reply reply, Dropped dropped = {});
    CommandCall(CommandCall&& other) noexcept;
    CommandCall& operator=(CommandCall&& other) noexcept;
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;
    ~CommandCall();

    const std::string& name() const { return name_; }
    const Body& body() const { return body_; }
    const std::string& window_label() const { return window_label_; }
    AppHandle app() const;

    void resolve(const nlohmann::ordered_json& value);
    void reject(const nlohmann::ordered_json& value);

private:
    std::string name_;
    Body body_;
    std::string window_label_;
    std::shared_ptr<detail::AppState> app_;
    Reply reply_;
    Dropped dropped_;
};

// The application's command handler: true when it claimed the call, which it answers
// before returning or later (from any thread).
using CommandHandler = std::function<bool(CommandCall)>;
using SetupHook = std::function<Result<>(const AppHandle&)>;
// Hears what became of each download a page started; runs on the main thread.
using DownloadHook = std::function<void(const AppHandle&, const DownloadOutcome&)>;

// Hears the first stop signal (SIGTERM, SIGINT or SIGHUP), on the main thread, with the signal's
// name, before every window is closed without asking its page; calls `done` (on the main thread)
// when it has finished. A hook that takes longer than a few seconds is not waited for.
using StopHook = std::function<void(const AppHandle&, std::string_view signal_name, std::function<void()> done)>;

struct Plugin {
    std::string name;
    std::function<Result<>(const AppHandle&)> setup;  // runs while the application is built
};

class PluginBuilder {
public:
    explicit PluginBuilder(std::string name) : name_(std::move(name)) {}
    PluginBuilder& setup(std::function<Result<>(const AppHandle&)> step);
    // Refuses the names the framework keeps for its own plugins.
    Result<Plugin> build();

private:
    std::string name_;
    std::function<Result<>(const AppHandle&)> setup_;
};

class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

    const AppContext& context() const;
    PathResolver path() const;
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<std::string> window_labels() const;
    // Runs `task` on the main thread's event loop; returns at once.
    void run_on_main_thread(std::function<void()> task) const;
    // Ends the event loop and the process with `code`.
    [[noreturn]] void exit(int code) const;

    const std::shared_ptr<detail::AppState>& state() const { return state_; }

private:
    std::shared_ptr<detail::AppState> state_;
};

class App {
public:
    explicit App(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}
    AppHandle handle() const { return AppHandle(state_); }
    // Hands the calling (main) thread to the event loop; the process ends inside it.
    [[noreturn]] void run();

private:
    std::shared_ptr<detail::AppState> state_;
};

class Builder {
public:
    static Builder default_builder();

    Builder& plugin(Plugin plugin);
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    // Runs after the setup hook, on the main thread (used by test harnesses).
    Builder& on_ready(std::function<void(const AppHandle&)> hook);
    Builder& on_download(DownloadHook hook);
    // A stop signal closes the application as closing its windows does, but without asking
    // their pages: `hook` runs first. A second stop signal ends the process at once, by that
    // signal.
    Builder& on_stop_signal(StopHook hook);

    Result<App> build(AppContext context) &&;

private:
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    SetupHook setup_;
    std::function<void(const AppHandle&)> on_ready_;
    DownloadHook on_download_;
    StopHook on_stop_;
};

// Writes `message` and a line end to standard error and ends the process with 101.
[[noreturn]] void fatal(std::string_view message);

} // namespace fw
