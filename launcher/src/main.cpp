// The executable's entry: start_launcher and nothing else.
#include "app/launcher_commands.hpp"
#include "assets/page_assets.hpp"
#include "core/boundary.hpp"
#include "platform/stack_thread.hpp"
#include "shell/app_context.hpp"
#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Configures the shell's builder, builds the application context on a thread of its own, joins the
// two into an application and runs it. Failures come back as values and end in die, with status 1.
// The order matters, because build consumes the context.
constexpr std::size_t CONTEXT_THREAD_STACK = std::size_t{8} * 1024 * 1024;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

[[noreturn]] void start_launcher() {
    using namespace tovrel;
    auto builder = shell::ShellBuilder::with_defaults();
    if (!builder) {
        die(builder.error());
    }
    builder->register_opener()
        .setup([](const AppHandlePtr& app) { app::setup_app(app); })
        .invoke_handler([](CommandCall call) { return app::dispatch_command(std::move(call)); });

    // Building the context gets a large stack of its own, never the main thread's.
    std::optional<Result<shell::ApplicationContext>> context;
    auto started = platform::run_on_own_stack(CONTEXT_THREAD_STACK, "build-context", [&context] {
        try {
            // Writes into the caller's frame, so the thread must be done before `context` is read
            // below.
            context.emplace(shell::context_thread(assets::PAGE_ASSETS));
        } catch (...) {
            context.emplace(fail(internal_error_text()));
        }
    });
    if (!started) {
        die("unable to create thread with 8MiB stack: " + started.error());
    }
    // Two layers are checked: an empty optional means nothing was stored, while a Result without a
    // value carries its own error text.
    if (!context || !*context) {
        die(context ? context->error() : std::string("the application context was not built"));
    }

    auto application = [&]() -> Result<std::unique_ptr<shell::ShellApplication>> {
        try {
            return builder->build(std::move(**context));
        } catch (...) {
            return fail(internal_error_text());
        }
    }();
    if (!application) {
        die("error while running the Tovrel application on the WebKitGTK shell: " +
            application.error());
    }
    const int exit_code = (*application)->run();
    // std::_Exit runs no destructors or exit handlers and need not flush streams, so buffered
    // output is written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exit_code);
}

} // namespace

int main() {
    start_launcher();
}
