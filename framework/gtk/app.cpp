// Application lifecycle on GTK 3 and WebKitGTK.

#include "glib_ptr.hpp"
#include "state.hpp"

#include "fw/log.hpp"
#include "fw/rasteriser.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace fw {
namespace detail {

void post_to_main(std::function<void()> task) {
    // Always queued on the default context, never run in place: the caller may be a
    // worker thread before the loop owns the context.
    add_idle_once(G_PRIORITY_DEFAULT, std::move(task));
}

void run_on_main_and_wait(const AppState& app, const std::function<void()>& task) {
    if (app.on_main_thread()) {
        task();
        return;
    }
    std::promise<void> done;
    post_to_main([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

std::string origin_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return "null";
    return std::string(url.substr(0, url.find_first_of("/?#", scheme_end + 3)));
}

namespace {

constexpr std::string_view kGlibTarget = "fw::glib";
constexpr std::string_view kStopTarget = "fw::app";

// GLib, GTK and WebKit report through GLib's structured log; route it to the facade.
GLogWriterOutput glib_log_writer(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer) {
    std::string_view domain = "glib";
    std::string_view message;
    for (gsize i = 0; i < n_fields; ++i) {
        const std::string_view key = fields[i].key;
        const auto* value = static_cast<const char*>(fields[i].value);
        if (!value) continue;
        const std::string_view text =
            fields[i].length < 0 ? std::string_view(value) : std::string_view(value, static_cast<std::size_t>(fields[i].length));
        if (key == "GLIB_DOMAIN") domain = text;
        else if (key == "MESSAGE") message = text;
    }
    log::Level level = log::Level::Debug;
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) level = log::Level::Error;
    else if (flags & G_LOG_LEVEL_WARNING) level = log::Level::Warn;
    else if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) level = log::Level::Info;
    if (log::enabled(level)) {
        const std::string target = std::string(kGlibTarget) + "::" + std::string(domain);
        log::dispatch(log::Record{{level, target}, message, target, "", 0});
    }
    return G_LOG_WRITER_HANDLED;
}

void set_default_icon(const RawIcon& icon) {
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.width == 0) return;
    const auto pixbuf = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                       static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                       static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_default_icon(pixbuf.get());
}

GObjectPtr<WebKitWebContext> make_web_context(const AppState& app) {
    // The page's own storage lives beside the application's files and survives restarts;
    // the engine's disk cache, which may be thrown away, lives in the user's cache directory.
    const PathResolver paths(app.context.config.identifier);
    const auto data_dir = paths.app_data_dir();
    const auto cache_dir = paths.app_cache_dir();
    GObjectPtr<WebKitWebsiteDataManager> manager;
    if (data_dir && cache_dir) {
        // The data directory also holds the session file, and cached responses may be
        // private too: both owner-only from the start.
        g_mkdir_with_parents(data_dir.value().c_str(), 0700);
        g_mkdir_with_parents(cache_dir.value().c_str(), 0700);
        const std::string base = (data_dir.value() / "webview").string();
        const std::string cache = cache_dir.value().string();
        manager = adopt(webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                        cache.c_str(), nullptr));
    } else {
        manager = adopt(webkit_website_data_manager_new_ephemeral());
    }
    auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

} // namespace

// How long the stop hook may take before the windows close without it.
constexpr unsigned kStopPatienceMs = 5000;

struct StopSignal {
    std::weak_ptr<AppState> app;
    int number;
    const char* name;
};

void stop_now(const std::shared_ptr<AppState>& app) {
    if (app->stop_timer != 0) g_source_remove(std::exchange(app->stop_timer, 0));
    close_all_windows(*app);
}

gboolean on_stop_signal(gpointer data) {
    const auto& received = *static_cast<const StopSignal*>(data);
    const auto app = received.app.lock();
    if (!app) return G_SOURCE_CONTINUE;
    if (app->stopping) {
        // Whoever sent it wants the process gone: it ends by that signal, as it would have
        // without this handler.
        FW_LOG(log::Level::Warn, kStopTarget, std::string(received.name) + " again while closing: ending at once");
        log::flush();
        std::signal(received.number, SIG_DFL);
        std::raise(received.number);
        std::_Exit(128 + received.number);
    }
    app->stopping = true;
    FW_LOG(log::Level::Info, kStopTarget, std::string(received.name) + ": closing without asking the pages");
    const std::weak_ptr<AppState> weak = app;
    app->stop_timer = add_timeout_once(kStopPatienceMs, [weak] {
        const auto state = weak.lock();
        if (!state) return;
        state->stop_timer = 0;
        FW_LOG(log::Level::Warn, kStopTarget,
               "the stop did not finish within " + std::to_string(kStopPatienceMs) + " ms; closing without it");
        close_all_windows(*state);
    });
    if (!app->on_stop) {
        stop_now(app);
        return G_SOURCE_CONTINUE;
    }
    auto done = [weak] {
        post_to_main([weak] {
            const auto state = weak.lock();
            // Not closed yet: the timer has not given up on the hook.
            if (state && state->stop_timer != 0) stop_now(state);
        });
    };
    app->on_stop(AppHandle(app), received.name, std::move(done));
    return G_SOURCE_CONTINUE;
}

void install_stop_signals(const std::shared_ptr<AppState>& app) {
    static constexpr std::pair<int, const char*> kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : kSignals) {
        g_unix_signal_add_full(G_PRIORITY_HIGH, number, on_stop_signal, new StopSignal{app, number, name},
                               [](gpointer data) { delete static_cast<StopSignal*>(data); });
    }
}

} // namespace detail

using detail::AppState;

const AppContext& AppHandle::context() const { return state_->context; }

PathResolver AppHandle::path() const { return PathResolver(state_->context.config.identifier); }

std::optional<Window> AppHandle::get_window(std::string_view label) const {
    std::lock_guard lock(state_->windows_mutex);
    const auto it = state_->windows.find(label);
    if (it == state_->windows.end()) return std::nullopt;
    return Window(it->second);
}

std::vector<std::string> AppHandle::window_labels() const {
    std::lock_guard lock(state_->windows_mutex);
    std::vector<std::string> labels;
    for (const auto& [label, _] : state_->windows) labels.push_back(label);
    return labels;
}

void AppHandle::run_on_main_thread(std::function<void()> task) const { detail::post_to_main(std::move(task)); }

void AppHandle::exit(int code) const {
    log::flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void fatal(std::string_view message) {
    log::flush(); // the lines that led here come first
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(101);
}

Builder Builder::default_builder() { return Builder(); }

Builder& Builder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::on_ready(std::function<void(const AppHandle&)> hook) {
    on_ready_ = std::move(hook);
    return *this;
}

Builder& Builder::on_download(DownloadHook hook) {
    on_download_ = std::move(hook);
    return *this;
}

Builder& Builder::on_stop_signal(StopHook hook) {
    on_stop_ = std::move(hook);
    return *this;
}

Result<App> Builder::build(AppContext context) && {
    // Before any thread or web process exists: the engine reads this once per process, and
    // its web processes inherit it.
    constexpr const char* kCpuRasteriser = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    const char* user_setting = std::getenv(kCpuRasteriser);
    if (choose_cpu_rasteriser(user_setting ? std::optional<std::string_view>(user_setting) : std::nullopt,
                              has_gpu_render_node())) {
        ::setenv(kCpuRasteriser, "1", 0);
        FW_LOG(log::Level::Debug, "fw::gtk", "no GPU render node: web content is rasterised on the processor");
    }
    auto state = std::make_shared<AppState>();
    state->context = std::move(context);
    state->handler = std::move(handler_);
    state->setup = std::move(setup_);
    state->on_ready = std::move(on_ready_);
    state->on_download = std::move(on_download_);
    state->on_stop = std::move(on_stop_);
    state->main_thread = std::this_thread::get_id();

    g_log_set_writer_func(detail::glib_log_writer, nullptr, nullptr);
    // From here a stop signal waits for the event loop instead of ending the process.
    detail::install_stop_signals(state);

    // Plugins come first: a second launch hands over here, before any window or display.
    const AppHandle handle(state);
    for (const Plugin& plugin : plugins_) {
        if (plugin.setup) {
            if (auto result = plugin.setup(handle); !result) {
                return Error{"failed to initialize plugin `" + plugin.name + "`: " + result.error().message};
            }
        }
    }

    if (!gtk_init_check(nullptr, nullptr)) {
        return Error{"failed to initialize GTK: cannot open display"};
    }
    detail::set_default_icon(state->context.default_icon);
    state->web_context = detail::make_web_context(*state);
    detail::register_app_scheme(state);
    detail::install_download_handling(state);
    return App(state);
}

void App::run() {
    detail::add_idle_once(G_PRIORITY_HIGH, [app = state_] {
        const AppHandle handle(app);
        if (app->setup) {
            if (auto result = app->setup(handle); !result) {
                fatal("Failed to setup app: error encountered during setup hook: " + result.error().message);
            }
        }
        if (app->on_ready) app->on_ready(handle);
    });
    gtk_main();
    // Background threads (the single-instance listener) may still run: end without
    // running static destructors under them.
    AppHandle(state_).exit(0);
}

} // namespace fw
