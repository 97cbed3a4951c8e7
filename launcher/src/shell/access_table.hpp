// The access table: which of the shell's built-in commands the page may call, from which window,
// and the shell's decision for one call. The launcher's own commands never pass through it.
#pragma once

#include "core/result.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::shell {

// Local: the call must come from the application's own page, never from a remote address.
enum class ExecutionContext { local, remote };

struct Grant {
    ExecutionContext context = ExecutionContext::local;
    std::vector<std::string> window_patterns;  // glob patterns over window labels
    std::vector<std::string> webview_patterns; // none: any web view of a matching window
};

// Ordered by command key: "plugin:" + group + "|" + command.
using AccessTable = std::map<std::string, std::vector<Grant>, std::less<>>;

// The resolved table of this launcher: 97 keys in nine groups, one grant each, for window `main`.
const AccessTable& launcher_access_table();

// "plugin:GROUP|COMMAND" for built-in and plugin commands.
bool is_builtin_command(std::string_view name);

struct CallSource {
    std::string_view window_label;
    std::string_view webview_label;
    bool from_local_page = true;
};

// Allowed, or the refusal text naming the command.
[[nodiscard]] Result<void> check_access(const AccessTable& table, std::string_view command,
                                        const CallSource& source);

// Glob over a label: "*" any run of characters, "?" one character, everything else itself.
bool glob_matches(std::string_view pattern, std::string_view text);

} // namespace tovrel::shell
