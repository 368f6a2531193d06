// Webview windows on GTK 3.

#include "state.hpp"

#include "fw/log.hpp"

#include <future>

namespace fw {

using detail::AppState;
using detail::WindowState;

namespace {

constexpr std::string_view kTarget = "fw::window";

std::string page_url(const std::string& page) {
    if (page.find("://") != std::string::npos) return page;
    return std::string(detail::kAppOrigin) + "/" + (page.empty() || page.front() != '/' ? page : page.substr(1));
}

void forget_window(WindowState* state) {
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

} // namespace

const std::string& Window::label() const { return state_->label; }

Result<> Window::show() const {
    auto state = state_;
    detail::post_to_main([state] {
        if (state->window) gtk_widget_show_all(state->window);
    });
    return {};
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
        auto* callback = new std::function<void(Result<std::string>)>(std::move(done));
        webkit_web_view_call_async_javascript_function(
            state->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(Result<std::string>)>> cb(
                    static_cast<std::function<void(Result<std::string>)>*>(data));
                GError* error = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (!value) {
                    std::string message = error ? error->message : "evaluation failed";
                    if (error) g_error_free(error);
                    (*cb)(Error{std::move(message)});
                    return;
                }
                std::string json = "null";
                if (jsc_value_is_string(value)) {
                    if (char* text = jsc_value_to_string(value)) {
                        json = text;
                        g_free(text);
                    }
                }
                g_object_unref(value);
                (*cb)(std::move(json));
            },
            callback);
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
        if (state->window) gtk_widget_destroy(state->window);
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
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
    init_scripts_.push_back(std::move(script));
    return *this;
}
WindowBuilder& WindowBuilder::share_process_with(std::string label) {
    share_with_ = std::move(label);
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
        {
            std::lock_guard lock(app_->windows_mutex);
            if (app_->windows.count(label_) != 0) {
                outcome.emplace(Error{"a webview with label `" + label_ + "` already exists"});
                return;
            }
            app_->windows.emplace(label_, state);
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        detail::install_bridge(app_, state, content);
        for (const std::string& script : init_scripts_) {
            WebKitUserScript* user_script =
                webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, user_script);
            webkit_user_script_unref(user_script);
        }

        WebKitWebView* related = nullptr;
        if (!share_with_.empty()) {
            std::lock_guard lock(app_->windows_mutex);
            if (const auto it = app_->windows.find(share_with_); it != app_->windows.end()) related = it->second->view;
        }
        GtkWidget* view = related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                            "user-content-manager", content, nullptr))
                                  : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_->web_context,
                                                            "user-content-manager", content, nullptr));
        g_object_unref(content);

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), title_.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(width_), static_cast<int>(height_));
        if (min_size_) {
            gtk_widget_set_size_request(view, static_cast<int>(min_size_->first), static_cast<int>(min_size_->second));
        }
        gtk_window_set_resizable(GTK_WINDOW(window), resizable_ ? TRUE : FALSE);
        if (center_) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        gtk_container_add(GTK_CONTAINER(window), view);

        state->window = window;
        state->view = WEBKIT_WEB_VIEW(view);
        detail::install_print_handling(state->view);
        // The registry keeps one reference to the state until GTK destroys the window.
        g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event,
                                                                  gpointer data) {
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
                              new std::weak_ptr<WindowState>(state),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WindowState>*>(data); },
                              G_CONNECT_DEFAULT);
        g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                  forget_window(static_cast<WindowState*>(data));
                              }),
                              state.get(), nullptr, G_CONNECT_DEFAULT);

        webkit_web_view_load_uri(state->view, page_url(page_).c_str());
        gtk_widget_show_all(window);
        FW_LOG(log::Level::Debug, kTarget, "window `" + label_ + "` created");
        outcome.emplace(Window(state));
    });
    return std::move(*outcome);
}

} // namespace fw
