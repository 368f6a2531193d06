// Handlers of the framework's own command groups that this backend implements:
// the application queries and the read-only window queries. Every other group
// answers "plugin <group> not found" through the caller.

#include "state.hpp"

namespace fw::detail {
namespace {

using json = nlohmann::ordered_json;

// Given as the reply to the "framework_version" command of the app group.
constexpr std::string_view kFrameworkVersion = "1.0.0";

// Gives JSON null for a null monitor. GDK reports geometry in logical units, so each value is
// multiplied by the monitor's scale: a monitor at (1920, 0) sized 1280×720 with scale 2 comes out
// at x 3840, y 0, width 2560, height 1440. "name" is the model string, or null when GDK has none.
json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return json{{"name", model ? json(model) : json(nullptr)},
                {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
                {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
                {"scaleFactor", scale}};
}

// Returns false only for a command outside its list, so that the caller picks the error text. On
// true, `reply` holds the answer taken from the package info or the config.
bool app_command(const AppState& app, const std::string& command, json& reply) {
    const auto& package = app.context.package_info;
    if (command == "version") reply = package.version.to_string();
    else if (command == "name") reply = package.name;
    else if (command == "identifier") reply = app.context.config.identifier;
    else if (command == "bundle_type") reply = nullptr; // not packaged
    else if (command == "framework_version") reply = kFrameworkVersion;
    else if (command == "supports_multiple_windows") reply = true;
    else return false;
    return true;
}

// Application listeners would hear the application's own events; this backend emits
// none, so a listener could never be called. Saying so beats pretending to register it.
std::string unsupported_app_command(const std::string& command) {
    // The two listener commands get a refusal that says why. Any other unknown command gets the
    // plain "not found" text.
    if (command == "register_listener" || command == "remove_listener") {
        return "command " + command + " is not supported: this application emits no application events";
    }
    return "command " + command + " not found";
}

// Returns true on every path, meaning the window group is handled here. Failures go out through
// `error` and leave `reply` unset. Positions and sizes are multiplied by the widget's scale
// factor, so callers see device pixels rather than GTK's logical units.
bool window_command(const AppState& app, const WindowState& window, const std::string& command,
                    const nlohmann::json& args, json& reply, std::string& error) {
    GtkWidget* widget = window.window;
    // A window state whose widget is gone answers as if the label were unknown.
    if (!widget) {
        error = "window not found";
        return true;
    }
    GtkWindow* gtk_window = GTK_WINDOW(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    // When the widget has no GdkWindow yet, the state is zero. The fullscreen, minimized,
    // maximized and always-on-top queries then read false.
    const GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
    GdkDisplay* display = gtk_widget_get_display(widget);

    if (command == "get_all_windows") {
        // The map is read under its mutex, and the labels come back in the map's iteration order.
        std::lock_guard lock(app.windows_mutex);
        reply = json::array();
        for (const auto& [label, _] : app.windows) reply.push_back(label);
    } else if (command == "scale_factor") {
        reply = scale;
    } else if (command == "outer_position") {
        int x = 0, y = 0;
        gtk_window_get_position(gtk_window, &x, &y);
        reply = {{"x", x * scale}, {"y", y * scale}};
    } else if (command == "inner_position") {
        int x = 0, y = 0;
        // The origin of the web view's own GdkWindow, in screen coordinates. It stays 0,0 when
        // there is no view or the view is not realised.
        if (GdkWindow* content = window.view ? gtk_widget_get_window(GTK_WIDGET(window.view)) : nullptr) {
            gdk_window_get_origin(content, &x, &y);
        }
        reply = {{"x", x * scale}, {"y", y * scale}};
    } else if (command == "inner_size" || command == "outer_size") {
        int width = 0, height = 0;
        // inner_size measures the view's allocation. outer_size, and inner_size when there is no
        // view, use the GTK window's size instead.
        if (command == "inner_size" && window.view) {
            width = gtk_widget_get_allocated_width(GTK_WIDGET(window.view));
            height = gtk_widget_get_allocated_height(GTK_WIDGET(window.view));
        } else {
            gtk_window_get_size(gtk_window, &width, &height);
        }
        reply = {{"width", width * scale}, {"height", height * scale}};
    } else if (command == "is_fullscreen") {
        reply = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    } else if (command == "is_minimized") {
        reply = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    } else if (command == "is_maximized") {
        reply = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    } else if (command == "is_focused") {
        reply = gtk_window_is_active(gtk_window) != FALSE;
    } else if (command == "is_decorated") {
        reply = gtk_window_get_decorated(gtk_window) != FALSE;
    } else if (command == "is_resizable" || command == "is_maximizable") {
        reply = gtk_window_get_resizable(gtk_window) != FALSE;
    } else if (command == "is_minimizable") {
        reply = true;
    } else if (command == "is_closable") {
        reply = gtk_window_get_deletable(gtk_window) != FALSE;
    } else if (command == "is_visible") {
        reply = gtk_widget_get_visible(widget) != FALSE;
    } else if (command == "is_enabled") {
        reply = gtk_widget_get_sensitive(widget) != FALSE;
    } else if (command == "title") {
        const char* title = gtk_window_get_title(gtk_window);
        reply = title ? title : "";
    } else if (command == "current_monitor") {
        reply = gdk_window ? monitor_json(gdk_display_get_monitor_at_window(display, gdk_window)) : json(nullptr);
    } else if (command == "primary_monitor") {
        reply = monitor_json(gdk_display_get_primary_monitor(display));
    } else if (command == "monitor_from_point") {
        // Arguments arrive in device pixels and are divided by the scale to get GDK's logical
        // units. A missing or non-numeric coordinate counts as 0. For example, x 3000 at scale 2
        // looks up logical x 1500.
        const auto coordinate = [&](const char* key) {
            return args.is_object() && args.contains(key) && args[key].is_number() ? args[key].get<double>() / scale : 0.0;
        };
        reply = monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(coordinate("x")),
                                                              static_cast<int>(coordinate("y"))));
    } else if (command == "available_monitors") {
        reply = json::array();
        // A monitor that GDK cannot return at an index becomes a null entry, so the array length
        // still matches the monitor count.
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            reply.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        }
    } else if (command == "cursor_position") {
        int x = 0, y = 0;
        if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
            // Without a default seat the position stays 0,0 rather than failing.
            gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
        }
        reply = {{"x", x * scale}, {"y", y * scale}};
    } else if (command == "theme") {
        gboolean dark = FALSE;
        // Reads GTK's global prefer-dark setting, not anything specific to this window.
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        reply = dark ? "dark" : "light";
    } else if (command == "is_always_on_top") {
        reply = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    } else if (command == "is_skip_taskbar") {
        reply = gtk_window_get_skip_taskbar_hint(gtk_window) != FALSE;
    } else if (command == "activity_name") {
        reply = nullptr;
    } else if (command == "internal_toggle_maximize") {
        // A window that is not resizable is left as it is, and the reply is null either way.
        if (gtk_window_get_resizable(gtk_window)) {
            (state & GDK_WINDOW_STATE_MAXIMIZED) ? gtk_window_unmaximize(gtk_window) : gtk_window_maximize(gtk_window);
        }
        reply = nullptr;
    } else {
        error = "command " + command + " not found";
    }
    return true;
}

} // namespace

// Returns false only for groups other than "app" and "window", and the caller then reports the
// missing plugin. A string "label" in the window group's arguments redirects the query to that
// window instead of the calling one. An unknown label gives "window not found".
bool handle_framework_command(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowState>& window,
                              const std::string& group, const std::string& command, const nlohmann::json& args, json& reply,
                              std::string& error) {
    if (group == "app") {
        if (!app_command(*app, command, reply)) error = unsupported_app_command(command);
        return true;
    }
    if (group == "window") {
        std::shared_ptr<WindowState> target = window;
        if (args.is_object() && args.contains("label") && args["label"].is_string()) {
            // The lock only covers the lookup and is released before window_command runs. Holding
            // the found state in `target` keeps it alive after the map entry could be removed.
            std::lock_guard lock(app->windows_mutex);
            const auto it = app->windows.find(args["label"].get<std::string>());
            if (it == app->windows.end()) {
                error = "window not found";
                return true;
            }
            target = it->second;
        }
        return window_command(*app, *target, command, args, reply, error);
    }
    return false;
}

} // namespace fw::detail
