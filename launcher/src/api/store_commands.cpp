// The typed reads (catalog, library, profile, account list) and the library, profile and
// activity commands of the signed-in user.
#include "api/account_commands.hpp"
#include "api/command_reply.hpp"
#include "api/records.hpp"
#include "core/reasons.hpp"
#include "net/endpoints.hpp"
#include "net/server_connection.hpp"
#include "platform/platform.hpp"

namespace tovrel::api {
namespace {

// One GET read into records by `read`; an answer that does not fit gives the decode message.
template <class Reader>
[[nodiscard]] Result<Reply> typed_read(const CommandInput& input, std::string_view path,
                                       Reader read) {
    auto args = input.args.read<Text, Text>("server", "token");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token] = *args;
    auto answer = net::api_request(server, token, path);
    if (!answer) {
        return fail(std::move(answer.error()));
    }
    auto records = read(*answer);
    if (!records) {
        return fail(decode_message(records.error()));
    }
    if constexpr (requires { write_records(*records); }) {
        return Reply::written(write_records(*records));
    } else {
        return Reply::written(write_record(*records));
    }
}

[[nodiscard]] Result<Reply> fetch_catalog(const CommandInput& input) {
    return typed_read(input, net::endpoints::GAMES, read_games);
}

[[nodiscard]] Result<Reply> fetch_library(const CommandInput& input) {
    return typed_read(input, net::endpoints::library_for(platform::PLATFORM_WORD),
                      read_library_games);
}

[[nodiscard]] Result<Reply> fetch_profile(const CommandInput& input) {
    return typed_read(input, net::endpoints::PROFILE, read_profile);
}

[[nodiscard]] Result<Reply> list_users(const CommandInput& input) {
    return typed_read(input, net::endpoints::USERS, read_user_accounts);
}

[[nodiscard]] Result<Reply> add_to_library(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Integer>("server", "token", "gameId");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, game_id] = *args;
    Json body = {{"game_id", game_id}};
    return reply_with(net::api_request(server, token, net::endpoints::LIBRARY, body));
}

[[nodiscard]] Result<Reply> update_profile(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Text, Text>("server", "token", "displayName", "avatar");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, display_name, avatar] = *args;
    Json body = {{"avatar", avatar}, {"display_name", display_name}};
    return reply_with(net::api_request(server, token, net::endpoints::PROFILE, body));
}

[[nodiscard]] Result<Reply> fetch_activity(const CommandInput& input) {
    auto args = input.args.read<Text, Text>("server", "token");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token] = *args;
    auto answer = net::api_request(server, token, net::endpoints::PROFILE_ACTIVITY);
    if (!answer) {
        return fail(std::move(answer.error()));
    }
    // The entries themselves are the page's business; only the list's shape is checked here.
    if (!answer->is_array()) {
        return fail(decode_message(type_reason(*answer, WANTED_SEQUENCE)));
    }
    return Reply(*answer);
}

[[nodiscard]] Result<Reply> report_activity(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Text, Integer, Text>("server", "token", "kind",
                                                                 "gameId", "detail");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, kind, game_id, detail] = *args;
    Json body = {{"detail", detail}, {"game_id", game_id}, {"kind", kind}};
    return reply_with(net::api_request(server, token, net::endpoints::ACTIVITY, body));
}

} // namespace

std::vector<CommandEntry> store_commands() {
    return {
        {"fetch_catalog", CommandKind::asynchronous, fetch_catalog},
        {"fetch_library", CommandKind::asynchronous, fetch_library},
        {"fetch_profile", CommandKind::asynchronous, fetch_profile},
        {"list_users", CommandKind::asynchronous, list_users},
        {"add_to_library", CommandKind::asynchronous, add_to_library},
        {"update_profile", CommandKind::asynchronous, update_profile},
        {"fetch_activity", CommandKind::asynchronous, fetch_activity},
        {"report_activity", CommandKind::asynchronous, report_activity},
    };
}

} // namespace tovrel::api
