// Webview windows on GTK 3.

#include "glib_ptr.hpp"
#include "state.hpp"

#include "fw/log.hpp"
#include "fw/placement.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <utility>

namespace fw {

using detail::AppState;
using detail::WindowState;

namespace {

constexpr std::string_view kTarget = "fw::window";

std::string page_url(const std::string& page) {
    if (page.find("://") != std::string::npos) return page;
    return std::string(detail::kAppOrigin) + "/" + (page.empty() || page.front() != '/' ? page : page.substr(1));
}

// The monitor a new window opens on: the one under the pointer, as GTK centres it there.
GdkMonitor* monitor_for_new_window() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    int x = 0, y = 0;
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, nullptr, &x, &y);
    }
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return monitor;
    return gdk_display_get_primary_monitor(display);
}

Area work_area(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Area{area.x, area.y, area.width, area.height};
}

// A monitor other than the one `other` (a shown window) is on; nothing when there is
// only one.
GdkMonitor* monitor_beside(GtkWidget* other) {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* other_window = other ? gtk_widget_get_window(other) : nullptr;
    if (!display || !other_window) return nullptr;
    GdkMonitor* taken = gdk_display_get_monitor_at_window(display, other_window);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<GdkMonitor*> monitors;
    std::vector<Area> areas;
    std::size_t taken_index = static_cast<std::size_t>(-1);
    std::optional<std::size_t> primary_index;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        if (monitor == taken) taken_index = monitors.size();
        if (monitor == primary) primary_index = monitors.size();
        monitors.push_back(monitor);
        areas.push_back(work_area(monitor));
    }
    const auto chosen = other_monitor(areas, taken_index, primary_index);
    return chosen ? monitors[*chosen] : nullptr;
}

// The requested size where it fits; otherwise the monitor's work area, so that a small
// counter screen without a window manager still shows the whole window, but never less
// than the minimum size.
std::pair<int, int> fitted_size(GdkMonitor* target, double width, double height,
                                const std::optional<std::pair<double, double>>& minimum) {
    int fitted_width = static_cast<int>(width);
    int fitted_height = static_cast<int>(height);
    if (GdkMonitor* monitor = target ? target : monitor_for_new_window()) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        if (area.width > 0 && area.height > 0) {
            fitted_width = std::min(fitted_width, area.width);
            fitted_height = std::min(fitted_height, area.height);
        }
    }
    if (minimum) {
        fitted_width = std::max(fitted_width, static_cast<int>(minimum->first));
        fitted_height = std::max(fitted_height, static_cast<int>(minimum->second));
    }
    return {fitted_width, fitted_height};
}

// How long a notice stays.
constexpr unsigned kNoticeMs = 6000;

// The look of notices, installed once for the screen.
void install_notice_style() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const auto provider = detail::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(),
                                    ".fw-notice { background-color: rgba(28, 33, 40, 0.94); color: #ffffff;"
                                    " border-radius: 10px; padding: 12px 22px; }"
                                    ".fw-notice label { font-size: 15px; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A hidden notice near the bottom edge of the content, laid over the web view of `overlay`.
// Clicks pass through it to the page.
void add_notice(WindowState& state, GtkWidget* overlay) {
    install_notice_style();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "fw-notice");
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(box, 28);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    GtkWidget* label = gtk_label_new(nullptr);
    // One line, shortened in the middle when the window is narrow: a wrapping label asks
    // the overlay for more height than it draws, and the overlay leaves that area unpainted.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_container_add(GTK_CONTAINER(box), label);
    gtk_widget_show(label);
    gtk_widget_set_no_show_all(box, TRUE); // shown by show_notice only
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), box, TRUE);
    state.notice = box;
    state.notice_label = label;
}

void forget_window(WindowState* state) {
    if (state->notice_timer != 0) g_source_remove(std::exchange(state->notice_timer, 0));
    if (state->close_answer_timer != 0) g_source_remove(std::exchange(state->close_answer_timer, 0));
    if (state->reload_timer != 0) g_source_remove(std::exchange(state->reload_timer, 0));
    state->notice = nullptr;
    state->notice_label = nullptr;
    state->window = nullptr;
    state->view = nullptr;
    auto app = state->app.lock();
    if (!app) return;
    std::shared_ptr<WindowState> keep_alive; // released after the registry lock
    std::size_t remaining = 0;
    {
        std::lock_guard lock(app->windows_mutex);
        const auto it = app->windows.find(state->label);
        if (it != app->windows.end() && it->second.get() == state) {
            keep_alive = std::move(it->second);
            app->windows.erase(it);
        }
        remaining = app->windows.size();
    }
    // The event loop ends with the last window.
    if (remaining == 0) gtk_main_quit();
}

// How long a page may take to answer a close request before its window closes anyway: a
// frozen page must never keep a window open.
constexpr unsigned kCloseAnswerMs = 3000;

// Asks the page whether it may close: its `beforeunload` listeners hear a cancelable event.
// The engine's own way (try-close) gives a page only a few tens of milliseconds before it
// closes regardless, which a busy page misses.
constexpr std::string_view kAskPageToClose =
    "const event = new Event('beforeunload', { cancelable: true });"
    " dispatchEvent(event);"
    " return event.defaultPrevented;";

void destroy_window(WindowState& state) {
    if (state.window) gtk_widget_destroy(state.window);
}

void page_answered_close(WindowState& state) {
    if (state.close_answer_timer != 0) g_source_remove(std::exchange(state.close_answer_timer, 0));
}

// The close button (or a close asked for as the user would). A page that cancels the event
// keeps its window and shows its own question; it leaves through `window.close()`. A page
// that lets it go, cannot answer (no page, a crashed one) or does not answer in time is closed.
void request_close(const std::shared_ptr<WindowState>& state) {
    if (!state->view) {
        destroy_window(*state);
        return;
    }
    if (state->close_answer_timer != 0) return; // asked already; the answer or the timer ends it
    const std::weak_ptr<WindowState> weak = state;
    state->close_answer_timer = detail::add_timeout_once(kCloseAnswerMs, [weak] {
        const auto window = weak.lock();
        if (!window) return;
        window->close_answer_timer = 0;
        FW_LOG(log::Level::Warn, kTarget,
               "window `" + window->label + "`: the page did not answer the close request within " +
                   std::to_string(kCloseAnswerMs) + " ms; closed without it");
        destroy_window(*window);
    });
    webkit_web_view_call_async_javascript_function(
        state->view, kAskPageToClose.data(), static_cast<gssize>(kAskPageToClose.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::weak_ptr<WindowState>> owner(static_cast<std::weak_ptr<WindowState>*>(data));
            GError* raw_error = nullptr;
            const auto value = detail::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
            const detail::GErrorPtr error(raw_error);
            const auto window = owner->lock();
            // Already closed, or the timer gave up on this answer.
            if (!window || !window->window || window->close_answer_timer == 0) return;
            page_answered_close(*window);
            const bool stays = value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
            if (!stays) destroy_window(*window);
        },
        std::make_unique<std::weak_ptr<WindowState>>(weak).release()); // taken back by the callback above
}

// A web process that dies (an engine crash, the kernel's out-of-memory killer) takes the page
// with it: the window would keep its last picture and do nothing. Its page is loaded again,
// from its own storage, unless it keeps dying.
constexpr std::size_t kDeathsBeforeGivingUp = 3;
constexpr auto kDeathsWithin = std::chrono::minutes(1);
constexpr unsigned kReloadDelayMs = 200;

constexpr std::string_view kDefaultCrashPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Restart needed</title></head>"
    "<body style=\"font-family: sans-serif; margin: 3em;\"><h1>Restart needed</h1>"
    "<p>This window's page stopped working three times within a minute and is not loaded again."
    " Restart the application; the reasons are in its log on standard error.</p></body></html>";

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "was terminated by the application";
    }
    return "ended";
}

void web_process_ended(WindowState& state, WebKitWebProcessTerminationReason reason) {
    const auto app = state.app.lock();
    if (!state.view || !app || app->stopping) return; // the window is going anyway
    const std::string what = "window `" + state.label + "`: its web process " + std::string(termination_reason(reason));
    if (state.close_answer_timer != 0) {
        // Asked to close: the question's answer fails, and the window closes as asked.
        FW_LOG(log::Level::Error, kTarget, what + " while closing; not loaded again");
        return;
    }
    if (state.gave_up_reloading) {
        FW_LOG(log::Level::Error, kTarget, what + "; not loaded again");
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    state.process_deaths.push_back(now);
    while (now - state.process_deaths.front() > kDeathsWithin) state.process_deaths.pop_front();
    if (state.process_deaths.size() >= kDeathsBeforeGivingUp) {
        state.gave_up_reloading = true;
        FW_LOG(log::Level::Error, kTarget,
               what + "; it died " + std::to_string(state.process_deaths.size()) +
                   " times within a minute, so its page is not loaded again and the window asks for a restart");
        const std::string& html = state.crash_page_html.empty() ? std::string(kDefaultCrashPage) : state.crash_page_html;
        webkit_web_view_load_html(state.view, html.c_str(), nullptr);
        return;
    }
    FW_LOG(log::Level::Error, kTarget, what + "; its page is loaded again");
    // A moment later: a stop signal sent to the whole process group (Ctrl-C in a terminal) ends
    // the web process too, and may be taken after its death; a window that is closing anyway
    // starts no new page.
    if (state.reload_timer != 0) g_source_remove(state.reload_timer);
    state.reload_timer = detail::add_timeout_once(kReloadDelayMs, [weak = state.weak_from_this()] {
        const auto window = weak.lock();
        if (!window) return;
        window->reload_timer = 0;
        const auto owner = window->app.lock();
        if (window->view && owner && !owner->stopping) webkit_web_view_load_uri(window->view, window->page_url.c_str());
    });
}

// A navigation or a `window.close()` that the page's `beforeunload` cancelled: the page stays,
// without the engine's own dialog; it asks its own question.
gboolean keep_page_before_unload(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
}

} // namespace

const std::string& Window::label() const { return state_->label; }

Result<> Window::show() const {
    auto state = state_;
    detail::post_to_main([state] {
        if (!state->window) return;
        gtk_widget_show(state->window);
        gtk_window_deiconify(GTK_WINDOW(state->window));
        // Raised, not presented: presenting would also hand it the keyboard.
        if (GdkWindow* gdk = gtk_widget_get_window(state->window)) gdk_window_raise(gdk);
    });
    return {};
}

void Window::show_notice(std::string text) const {
    auto state = state_;
    detail::post_to_main([state, text = std::move(text)] {
        if (!state->notice) return;
        gtk_label_set_text(GTK_LABEL(state->notice_label), text.c_str());
        gtk_widget_show(state->notice);
        if (state->notice_timer != 0) g_source_remove(state->notice_timer);
        state->notice_timer = detail::add_timeout_once(kNoticeMs, [weak = std::weak_ptr<WindowState>(state)] {
            const auto window = weak.lock();
            if (!window) return;
            window->notice_timer = 0;
            if (window->notice) gtk_widget_hide(window->notice);
        });
    });
}

std::optional<std::string> Window::notice() const {
    std::optional<std::string> text;
    const auto app = state_->app.lock();
    if (!app) return text;
    detail::run_on_main_and_wait(*app, [&] {
        if (state_->notice && gtk_widget_get_visible(state_->notice)) {
            text = gtk_label_get_text(GTK_LABEL(state_->notice_label));
        }
    });
    return text;
}

Result<> Window::set_focus() const {
    auto state = state_;
    detail::post_to_main([state] {
        if (!state->window) return;
        if (GdkWindow* gdk = gtk_widget_get_window(state->window)) {
            gdk_window_focus(gdk, GDK_CURRENT_TIME);
        }
        if (state->view) gtk_widget_grab_focus(GTK_WIDGET(state->view));
    });
    return {};
}

void Window::evaluate(std::string expression, std::function<void(Result<std::string>)> done) const {
    auto state = state_;
    detail::post_to_main([state, expression = std::move(expression), done = std::move(done)]() mutable {
        if (!state->view) {
            done(Error{"window `" + state->label + "` is closed"});
            return;
        }
        // Serialised in the page: values that cross to this process lose their member order.
        const std::string body = "return Promise.resolve((\n" + expression +
                                 "\n)).then(v => { const t = v === undefined ? undefined : JSON.stringify(v);"
                                 " return t === undefined ? 'null' : t; });";
        using Done = std::function<void(Result<std::string>)>;
        webkit_web_view_call_async_javascript_function(
            state->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<Done> callback(static_cast<Done*>(data));
                GError* raw_error = nullptr;
                const auto value = detail::adopt(
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
                const detail::GErrorPtr error(raw_error);
                if (!value) {
                    (*callback)(Error{error ? error->message : "evaluation failed"});
                    return;
                }
                std::string json = "null";
                if (jsc_value_is_string(value.get())) {
                    if (const detail::GCharPtr text{jsc_value_to_string(value.get())}) json = text.get();
                }
                (*callback)(std::move(json));
            },
            std::make_unique<Done>(std::move(done)).release()); // taken back by the callback above
    });
}

void Window::navigate(const std::string& url) const {
    auto state = state_;
    detail::post_to_main([state, target = page_url(url)] {
        if (state->view) webkit_web_view_load_uri(state->view, target.c_str());
    });
}

void Window::close() const {
    auto state = state_;
    detail::post_to_main([state] {
        if (state->window) request_close(state);
    });
}

WindowBuilder::WindowBuilder(const AppHandle& app, std::string label, std::string page)
    : app_(app.state()), label_(std::move(label)), page_(std::move(page)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
    title_ = std::move(title);
    return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    width_ = width;
    height_ = height;
    return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    min_size_ = {width, height};
    return *this;
}
WindowBuilder& WindowBuilder::resizable(bool resizable) {
    resizable_ = resizable;
    return *this;
}
WindowBuilder& WindowBuilder::center() {
    center_ = true;
    return *this;
}
WindowBuilder& WindowBuilder::focused(bool focused) {
    focused_ = focused;
    return *this;
}
WindowBuilder& WindowBuilder::on_other_monitor_than(std::string label) {
    other_monitor_than_ = std::move(label);
    return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
    init_scripts_.push_back(std::move(script));
    return *this;
}
WindowBuilder& WindowBuilder::share_process_with(std::string label) {
    share_with_ = std::move(label);
    return *this;
}
WindowBuilder& WindowBuilder::crash_page(std::string html) {
    crash_page_ = std::move(html);
    return *this;
}

namespace detail {
void install_bridge(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowState>& window,
                    WebKitUserContentManager* content);
}

Result<Window> WindowBuilder::build() {
    std::optional<Result<Window>> outcome;
    detail::run_on_main_and_wait(*app_, [&] {
        auto state = std::make_shared<WindowState>();
        state->label = label_;
        state->app = app_;
        state->page_url = page_url(page_);
        state->crash_page_html = crash_page_;
        {
            std::lock_guard lock(app_->windows_mutex);
            if (app_->windows.count(label_) != 0) {
                outcome.emplace(Error{"a webview with label `" + label_ + "` already exists"});
                return;
            }
            app_->windows.emplace(label_, state);
        }

        const auto content = detail::adopt(webkit_user_content_manager_new());
        detail::install_bridge(app_, state, content.get());
        for (const std::string& script : init_scripts_) {
            const detail::UserScriptPtr user_script(webkit_user_script_new(
                script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                nullptr));
            webkit_user_content_manager_add_script(content.get(), user_script.get());
        }

        WebKitWebView* related = nullptr;
        if (!share_with_.empty()) {
            std::lock_guard lock(app_->windows_mutex);
            if (const auto it = app_->windows.find(share_with_); it != app_->windows.end()) related = it->second->view;
        }
        GtkWidget* view = related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                            "user-content-manager", content.get(), nullptr))
                                  : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_->web_context.get(),
                                                            "user-content-manager", content.get(), nullptr));

        GdkMonitor* beside = nullptr;
        if (!other_monitor_than_.empty()) {
            GtkWidget* other = nullptr;
            {
                std::lock_guard lock(app_->windows_mutex);
                if (const auto it = app_->windows.find(other_monitor_than_); it != app_->windows.end()) {
                    other = it->second->window;
                }
            }
            beside = monitor_beside(other);
        }
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), title_.c_str());
        const auto [width, height] = fitted_size(beside, width_, height_, min_size_);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        if (!focused_) gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
        if (beside) {
            // Centred on the other monitor; a window manager may still move it.
            const auto [x, y] = centred_in(work_area(beside), width, height);
            gtk_window_move(GTK_WINDOW(window), x, y);
        }
        if (min_size_) {
            gtk_widget_set_size_request(view, static_cast<int>(min_size_->first), static_cast<int>(min_size_->second));
        }
        gtk_window_set_resizable(GTK_WINDOW(window), resizable_ ? TRUE : FALSE);
        if (center_) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        GtkWidget* overlay = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(overlay), view);
        gtk_container_add(GTK_CONTAINER(window), overlay);
        add_notice(*state, overlay);

        state->window = window;
        state->view = WEBKIT_WEB_VIEW(view);
        detail::install_print_handling(state->view);
        // The registry keeps one reference to the state until GTK destroys the window.
        detail::connect_owned(view, "load-changed",
                              G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
                                  auto window_state = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
                                  if (!window_state) return;
                                  if (event == WEBKIT_LOAD_STARTED) {
                                      detail::bridge_load_started(*window_state);
                                  } else if (event == WEBKIT_LOAD_COMMITTED) {
                                      const char* uri = webkit_web_view_get_uri(web_view);
                                      window_state->committed_url = uri ? uri : "";
                                      detail::bridge_load_committed(*window_state);
                                  }
                              }),
                              std::make_unique<std::weak_ptr<WindowState>>(state));
        detail::connect_owned(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                                  if (const auto window_state = static_cast<std::weak_ptr<WindowState>*>(data)->lock()) {
                                      request_close(window_state);
                                  }
                                  return TRUE; // closed by request_close, now or once the page lets it
                              }),
                              std::make_unique<std::weak_ptr<WindowState>>(state));
        // The page closed itself with `window.close()`.
        detail::connect_owned(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                                  if (const auto window_state = static_cast<std::weak_ptr<WindowState>*>(data)->lock()) {
                                      page_answered_close(*window_state);
                                      destroy_window(*window_state);
                                  }
                              }),
                              std::make_unique<std::weak_ptr<WindowState>>(state));
        g_signal_connect(view, "script-dialog", G_CALLBACK(keep_page_before_unload), nullptr);
        detail::connect_owned(view, "web-process-terminated",
                              G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                                  if (const auto window_state = static_cast<std::weak_ptr<WindowState>*>(data)->lock()) {
                                      web_process_ended(*window_state, reason);
                                  }
                              }),
                              std::make_unique<std::weak_ptr<WindowState>>(state));
        g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                  forget_window(static_cast<WindowState*>(data));
                              }),
                              state.get(), nullptr, G_CONNECT_DEFAULT);

        webkit_web_view_load_uri(state->view, state->page_url.c_str());
        gtk_widget_show_all(window);
        FW_LOG(log::Level::Debug, kTarget, "window `" + label_ + "` created");
        outcome.emplace(Window(state));
    });
    return std::move(*outcome);
}

namespace detail {

void close_all_windows(AppState& app) {
    std::vector<std::shared_ptr<WindowState>> open;
    {
        std::lock_guard lock(app.windows_mutex);
        for (const auto& [label, window] : app.windows) open.push_back(window);
    }
    if (open.empty()) {
        gtk_main_quit();
        return;
    }
    for (const auto& window : open) {
        page_answered_close(*window);
        destroy_window(*window); // the last one ends the event loop
    }
}

std::shared_ptr<WindowState> window_of_view(const AppState& app, WebKitWebView* view) {
    std::lock_guard lock(app.windows_mutex);
    for (const auto& [label, window] : app.windows) {
        if (window->view == view) return window;
    }
    return nullptr;
}

} // namespace detail

} // namespace fw
