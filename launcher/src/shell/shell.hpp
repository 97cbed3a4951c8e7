// The web-view application shell: one window showing the embedded page, the bridge that carries
// the page's calls to the command table, and native events back to the page.
//
// This header and the files beside it are platform-neutral rules (bridge protocol, invoke key
// and origin checks, access table, policy, asset fall-back); the engine behind `build` lives
// in its own folder (webkitgtk/ on Linux).
#pragma once

#include "core/app_handle.hpp"
#include "core/command.hpp"
#include "core/result.hpp"
#include "shell/app_context.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrel::shell {

using SetupStep = std::function<void(const AppHandlePtr&)>;
using CommandDispatch = std::function<bool(CommandCall)>;

class ShellApplication {
  public:
    virtual ~ShellApplication() = default;
    // Runs the event loop on the calling (main) thread; when it is ready the window is created
    // and the setup step runs once. Answers the loop's exit code.
    virtual int run() = 0;
};

class ShellBuilder {
  public:
    // The shell's defaults, among them a fresh invoke key for this run.
    [[nodiscard]] static Result<ShellBuilder> with_defaults();

    // The URL-opening plugin: its script joins the page's global object; the launcher uses it
    // only from the native side, through the application handle's open_url.
    ShellBuilder& register_opener();
    ShellBuilder& setup(SetupStep step);
    ShellBuilder& invoke_handler(CommandDispatch dispatch);

    // Fails with a text that names the shell when the engine cannot start (no display).
    [[nodiscard]] Result<std::unique_ptr<ShellApplication>> build(ApplicationContext context);

    [[nodiscard]] const std::string& invoke_key() const { return invoke_key_; }
    [[nodiscard]] const std::vector<std::string>& initialization_scripts() const {
        return scripts_;
    }

  private:
    std::string invoke_key_;
    std::vector<std::string> scripts_;
    SetupStep setup_;
    CommandDispatch dispatch_;
};

} // namespace tovrel::shell
