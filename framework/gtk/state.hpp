#pragma once
// Backend state shared by the GTK/WebKitGTK implementation files.

#include "fw/app.hpp"
#include "glib_ptr.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace fw::detail {

inline constexpr const char* kScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct WindowState : std::enable_shared_from_this<WindowState> {
    std::string label;
    std::weak_ptr<AppState> app;
    GtkWidget* window = nullptr;     // owned by GTK; cleared when destroyed
    WebKitWebView* view = nullptr;   // child of `window`
    // The address of the document the page's scripts belong to. The view's own address
    // changes as soon as a navigation starts, while the old page can still post calls.
    std::string committed_url;
    // The key that the bridge relay of the committed top document holds; calls without it are
    // refused. The next top document gets `next_bridge_key`, installed with `bridge_script`.
    std::string bridge_key;
    std::string next_bridge_key;
    UserScriptPtr bridge_script;
    // The notice shown over the content (Window::show_notice), owned by `window`.
    GtkWidget* notice = nullptr;
    GtkWidget* notice_label = nullptr;
    guint notice_timer = 0;
    // Runs while the page has been asked whether it may close and has not answered: when it
    // fires, the window closes anyway.
    guint close_answer_timer = 0;
    // The address the window opened on, loaded again when its web process dies.
    std::string page_url;
    // Shown instead once the web process has died too often (WindowBuilder::crash_page).
    std::string crash_page_html;
    // When the web process died lately, oldest first; and whether the window gave up reloading.
    std::deque<std::chrono::steady_clock::time_point> process_deaths;
    bool gave_up_reloading = false;
    guint reload_timer = 0;  // runs between a death and the page's new load
};

// The window's top document begins to load: a fresh key for the document it will hold.
void bridge_load_started(WindowState& window);
// The top document has been replaced: from now on only its key is accepted.
void bridge_load_committed(WindowState& window);

struct AppState : std::enable_shared_from_this<AppState> {
    AppContext context;
    CommandHandler handler;
    SetupHook setup;
    std::function<void(const AppHandle&)> on_ready;
    DownloadHook on_download;
    std::thread::id main_thread;
    GObjectPtr<WebKitWebContext> web_context;

    // Set by a stop signal: every window is closing without asking its page.
    bool stopping = false;
    StopHook on_stop;
    guint stop_timer = 0;  // runs while the stop hook has not called back

    mutable std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

// Makes SIGTERM, SIGINT and SIGHUP close the application through the event loop
// (Builder::on_stop_signal).
void install_stop_signals(const std::shared_ptr<AppState>& app);

// Closes every window at once, without asking its page; the event loop ends with the last.
void close_all_windows(AppState& app);

// Runs `task` on the main loop; returns at once.
void post_to_main(std::function<void()> task);

// Runs `task` on the main loop and waits for it (directly when already there).
void run_on_main_and_wait(const AppState& app, const std::function<void()>& task);

// The "scheme://host[:port]" part of a URL, or "null".
std::string origin_of(std::string_view url);

// Saves the downloads that the built-in page starts into the user's download folder and
// refuses the others; tells the application's download hook what became of each.
void install_download_handling(const std::shared_ptr<AppState>& app);

// The window whose view is `view`, if it is one of ours.
std::shared_ptr<WindowState> window_of_view(const AppState& app, WebKitWebView* view);

// Shows the system print dialog, without blocking, when a page asks to print.
void install_print_handling(WebKitWebView* view);

// Installs the application scheme on the web context.
void register_app_scheme(const std::shared_ptr<AppState>& app);

} // namespace fw::detail
