// The engine-independent part of the shell builder.
#include "shell/bridge.hpp"
#include "shell/shell.hpp"
#include "shell/z85.hpp"

namespace tovrel::shell {

// Collects what build later needs, starting from a new invoke key that is also written into the
// bridge script. That script is the first in the list, and register_opener appends behind it,
// which keeps the order the opener's script depends on.
[[nodiscard]] Result<ShellBuilder> ShellBuilder::with_defaults() {
    auto key = fresh_invoke_key();
    if (!key) {
        return fail(std::string("the system's random source gave no invoke key"));
    }
    ShellBuilder builder;
    builder.invoke_key_ = std::move(*key);
    builder.scripts_.push_back(bridge_script(builder.invoke_key_));
    return builder;
}

ShellBuilder& ShellBuilder::register_opener() {
    scripts_.push_back(opener_script());
    return *this;
}

ShellBuilder& ShellBuilder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(CommandDispatch dispatch) {
    dispatch_ = std::move(dispatch);
    return *this;
}

} // namespace tovrel::shell
