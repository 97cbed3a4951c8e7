// about, open_download_page, save_token, load_token: the commands that need no server request.
#include "api/builtin_commands.hpp"

#include "build_config.hpp"
#include "net/server_connection.hpp"
#include "platform/platform.hpp"
#include "platform/secret_store.hpp"

namespace tovrel::api {
namespace {

// Build facts, the download page and the stored sign-in token are served to the page without a
// game server request. The two token commands work on one secret kept under the application's id,
// so what save_token stores is what load_token later returns.
[[nodiscard]] Result<Reply> about(const CommandInput&) {
    return Reply(Json{{"platform", platform::PLATFORM_WORD},
                      {"server", build::DEFAULT_SERVER},
                      {"version", build::VERSION}});
}

[[nodiscard]] Result<Reply> open_download_page(const CommandInput& input) {
    auto args = input.args.read<Text>("server");
    if (!args) {
        return fail(std::move(args.error()));
    }
    // The address is normalized before anything is opened, so text that is no valid server address
    // fails here and never reaches the system.
    auto base = net::normalize_server(std::get<0>(*args));
    if (!base) {
        return fail(std::move(base.error()));
    }
    // The call may carry no application handle, and the next step dereferences it.
    if (!input.app) {
        return fail("no application to open the download page with");
    }
    if (auto opened = input.app->open_url(*base + "/"); !opened) {
        return fail(std::move(opened.error()));
    }
    return Reply();
}

[[nodiscard]] Result<Reply> save_token(const CommandInput& input) {
    auto args = input.args.read<Text>("token");
    if (!args) {
        return fail(std::move(args.error()));
    }
    const std::string& token = std::get<0>(*args);
    // An empty token means forget: the stored secret is removed rather than replaced by an empty
    // one.
    auto saved = token.empty() ? platform::remove_secret_token(build::APP_ID)
                               : platform::store_secret_token(build::APP_ID, token);
    if (!saved) {
        return fail(std::move(saved.error()));
    }
    return Reply();
}

[[nodiscard]] Result<Reply> load_token(const CommandInput&) {
    auto token = platform::load_secret_token(build::APP_ID);
    if (!token) {
        return fail(std::move(token.error()));
    }
    // Having no stored token is not a failure; the page receives "", the same text that save_token
    // takes to remove one. A failed read of the store is still an error.
    return Reply(Json(token->value_or("")));
}

} // namespace

std::vector<CommandEntry> builtin_commands() {
    return {
        {"about", CommandKind::synchronous, about},
        {"save_token", CommandKind::synchronous, save_token},
        {"load_token", CommandKind::synchronous, load_token},
        {"open_download_page", CommandKind::synchronous, open_download_page},
    };
}

} // namespace tovrel::api
