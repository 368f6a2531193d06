#pragma once
// Webview windows, created by label and found again by label.

#include "fw/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class AppHandle;

namespace detail {
struct AppState;
struct WindowState;
}

class Window {
public:
    explicit Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}

    const std::string& label() const;
    // Makes the window visible (bringing it back when minimised) and raises it, without
    // taking the keyboard focus from the window that has it.
    Result<> show() const;
    Result<> set_focus() const;
    // Shows `text` for a few seconds in a short notice over the window's content; a
    // newer notice replaces the one shown.
    void show_notice(std::string text) const;
    // The text of the notice shown now, or nothing.
    std::optional<std::string> notice() const;
    // Evaluates a JavaScript expression in the page's main frame, awaiting a
    // promise; `done` receives the value as compact JSON ("null" for undefined).
    void evaluate(std::string expression, std::function<void(Result<std::string>)> done) const;
    // Navigates the page (a built-in path such as "index.html", or an absolute URL).
    void navigate(const std::string& url) const;
    // Asks the window to close, as its close button does: the page's `beforeunload` listeners
    // hear a cancelable event. A page that cancels it keeps its window open and is expected to
    // ask its user, then leave with `window.close()`; a page that does not answer within a few
    // seconds is closed anyway. The engine's own before-unload dialog is never shown: a
    // navigation that a page's `beforeunload` cancels does not happen.
    void close() const;

private:
    std::shared_ptr<detail::WindowState> state_;
};

class WindowBuilder {
public:
    // `page` is a path inside the built-in assets, optionally with a "#fragment".
    WindowBuilder(const AppHandle& app, std::string label, std::string page);

    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& resizable(bool resizable);
    WindowBuilder& center();
    // Whether the window takes the keyboard focus when it opens (the default) or leaves it
    // where it is.
    WindowBuilder& focused(bool focused);
    // Opens the window on a monitor other than the one the window labelled `label` is on,
    // when there is one; otherwise the window manager places it.
    WindowBuilder& on_other_monitor_than(std::string label);
    // Injected into the main frame only, at document start, on every load.
    WindowBuilder& initialization_script(std::string script);
    // Shares the web process of the window with this label, when it exists.
    WindowBuilder& share_process_with(std::string label);
    // The HTML document the window shows once its web process has died three times within a
    // minute; until then each death is logged and the window's page is loaded again. A plain
    // notice of the framework's own when none is given.
    WindowBuilder& crash_page(std::string html);

    // May be called from any thread; the window is made on the main thread.
    Result<Window> build();

private:
    friend struct WindowBuildAccess;
    std::shared_ptr<detail::AppState> app_;
    std::string label_, page_, title_;
    double width_ = 800, height_ = 600;
    std::optional<std::pair<double, double>> min_size_;
    bool resizable_ = true, center_ = false, focused_ = true;
    std::string other_monitor_than_;
    std::vector<std::string> init_scripts_;
    std::string share_with_;
    std::string crash_page_;
};

} // namespace fw
