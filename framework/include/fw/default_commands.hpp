/*
 * Constant tables of the framework's own command names, one array per group, tied together by
 * kDefaultCommandGroups. Each CommandGroup pairs a group name with a span over one of those
 * arrays, so a lookup finds the group by name and then the command within its span. All the data
 * is inline constexpr at namespace scope, so it has static storage and needs no setup or call
 * order.
 */
#pragma once
// The framework's own commands that an application grants with "core:default",
// by group. A page calls them as "plugin:<group>|<command>".

#include <array>
#include <span>
#include <string_view>

namespace fw {

struct CommandGroup {
    std::string_view name;
    // Borrows its elements and owns nothing; here it always views one of the static arrays below,
    // which outlive every use.
    std::span<const std::string_view> commands;
};

namespace default_commands {
// Each array's declared size must match its list: a longer list does not compile, and a shorter
// one pads the array with empty names that would then count as commands.
inline constexpr std::array<std::string_view, 8> kApp{
    "version", "name", "identifier", "bundle_type", "framework_version", "supports_multiple_windows",
    "register_listener", "remove_listener"};
inline constexpr std::array<std::string_view, 4> kEvent{"listen", "unlisten", "emit", "emit_to"};
inline constexpr std::array<std::string_view, 5> kImage{"new", "from_bytes", "from_path", "rgba", "size"};
inline constexpr std::array<std::string_view, 22> kMenu{
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};
inline constexpr std::array<std::string_view, 8> kPath{"resolve_directory", "resolve", "normalize", "join",
                                                       "dirname", "extname", "basename", "is_absolute"};
inline constexpr std::array<std::string_view, 1> kResources{"close"};
inline constexpr std::array<std::string_view, 12> kTray{
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"};
inline constexpr std::array<std::string_view, 4> kWebview{"get_all_webviews", "webview_position", "webview_size",
                                                          "internal_toggle_devtools"};
// Read-only queries, plus the framework's own maximise toggle.
inline constexpr std::array<std::string_view, 28> kWindow{
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "is_skip_taskbar", "activity_name", "internal_toggle_maximize"};
} // namespace default_commands

// Each group's array converts to its span implicitly; the 9 must match the number of entries, or
// the extra slots hold groups with an empty name and no commands.
inline constexpr std::array<CommandGroup, 9> kDefaultCommandGroups{{
    {"app", default_commands::kApp},
    {"event", default_commands::kEvent},
    {"image", default_commands::kImage},
    {"menu", default_commands::kMenu},
    {"path", default_commands::kPath},
    {"resources", default_commands::kResources},
    {"tray", default_commands::kTray},
    {"webview", default_commands::kWebview},
    {"window", default_commands::kWindow},
}};

} // namespace fw
