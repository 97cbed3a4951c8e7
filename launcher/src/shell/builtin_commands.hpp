// The shell's own built-in commands that this launcher serves: the event group the page's
// subscriptions rely on and the application's read-only queries. Called only after the access
// table allowed the call.
#pragma once

#include "core/args.hpp"
#include "core/command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tovrel::shell {

struct ShellFacts {
    std::string name;
    std::string version;
    std::string identifier;
    std::string shell_version;
    std::string window_label;
};

// Hands an event to every listener of the page.
using PageEmitter = std::function<void(std::string_view event, const Json& payload)>;

// The built-in's result, or its message text; a listed built-in the shell does not serve
// answers a text of its own.
[[nodiscard]] Result<Reply> run_builtin(std::string_view command, const CallArgs& args,
                                        const ShellFacts& facts, const PageEmitter& emit);

// "Command {} is listed in the access table but this launcher's shell does not provide it".
std::string builtin_not_served(std::string_view command);

} // namespace tovrel::shell
