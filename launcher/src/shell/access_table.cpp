// The launcher's resolved access table and the check every built-in call passes.
#include "shell/access_table.hpp"

#include "core/glob.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <utility>

namespace tovrel::shell {
namespace {

struct Group {
    std::string_view name;
    std::initializer_list<std::string_view> commands;
};

// The shell's default permission set of each built-in group: read-only queries, events, path
// helpers, images, menus and tray icons; nothing that moves, resizes, closes or creates windows.
const std::initializer_list<Group> DEFAULT_GROUPS = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory", "resolve_external_bin"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
      "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
      "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible", "show_menu"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

constexpr std::string_view MAIN_WINDOW_PATTERN = "main";

AccessTable build_table() {
    AccessTable table;
    for (const Group& group : DEFAULT_GROUPS) {
        for (std::string_view command : group.commands) {
            Grant grant{ExecutionContext::local, {std::string(MAIN_WINDOW_PATTERN)}, {}};
            table.emplace(fmt::format("plugin:{}|{}", group.name, command),
                          std::vector<Grant>{std::move(grant)});
        }
    }
    return table;
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    for (const std::string& pattern : patterns) {
        if (glob_matches(pattern, label)) {
            return true;
        }
    }
    return false;
}

} // namespace

const AccessTable& launcher_access_table() {
    static const AccessTable table = build_table();
    return table;
}

bool is_builtin_command(std::string_view name) {
    return name.starts_with("plugin:");
}

[[nodiscard]] Result<void> check_access(const AccessTable& table, std::string_view command,
                                        const CallSource& source) {
    const auto found = table.find(command);
    if (found == table.end()) {
        return fail(fmt::format("Command {} is not allowed: the access table grants it to no "
                                "window",
                                command));
    }
    for (const Grant& grant : found->second) {
        if (grant.context == ExecutionContext::local && !source.from_local_page) {
            continue;
        }
        if (!any_matches(grant.window_patterns, source.window_label)) {
            continue;
        }
        if (!grant.webview_patterns.empty() &&
            !any_matches(grant.webview_patterns, source.webview_label)) {
            continue;
        }
        return {};
    }
    return fail(
        fmt::format("Command {} is not allowed from window {}", command, source.window_label));
}

bool glob_matches(std::string_view pattern, std::string_view text) {
    return glob_match(pattern, text, [](char p, char t) { return p == '?' || p == t; });
}

} // namespace tovrel::shell
