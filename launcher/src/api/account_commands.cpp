// login, logout, change_password, newest_version, and the rows of the whole group.
#include "api/account_commands.hpp"

#include "api/command_reply.hpp"
#include "api/friends_login.hpp"
#include "net/endpoints.hpp"
#include "net/server_connection.hpp"

namespace tovrel::api {
namespace {

// Sign-in, sign-out, password change and version lookup are turned into requests to the game
// server. A handler reads its named arguments, returns at once if that fails, and otherwise passes
// on the server's value or message. account_commands puts these rows in one table with those of
// the store and administration groups.
constexpr std::string_view UNAUTHORIZED_PREFIX = "401: ";

// Unlike its neighbours it does not end in reply_with, because a failure's text first loses its
// leading status prefix.
[[nodiscard]] Result<Reply> login(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Text>("server", "username", "password");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, username, password] = *args;
    Json body = {{"password", password}, {"username", username}};
    // The token is empty because signing in is what obtains one.
    auto answer = net::api_request(server, "", net::endpoints::LOGIN, body);
    if (!answer) {
        return fail(strip_unauthorized_prefix(answer.error()));
    }
    return Reply(*answer);
}

// Unreadable arguments return before the stored login is cleared, so such a call leaves the
// friends refresh running as it was.
[[nodiscard]] Result<Reply> logout(const CommandInput& input) {
    auto args = input.args.read<Text, Text>("server", "token");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token] = *args;
    // Emptied before the request and whatever its outcome, so the background refresh sends no
    // further presence and a refresh under way drops its answer.
    FRIENDS_LOGIN.clear();
    return reply_with(net::api_request(server, token, net::endpoints::LOGOUT, Json::object()));
}

[[nodiscard]] Result<Reply> change_password(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Text, Text>("server", "token", "old", "new");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, old_password, new_password] = *args;
    Json body = {{"new", new_password}, {"old", old_password}};
    return reply_with(net::api_request(server, token, net::endpoints::PASSWORD, body));
}

[[nodiscard]] Result<Reply> newest_version(const CommandInput& input) {
    auto args = input.args.read<Text>("server");
    if (!args) {
        return fail(std::move(args.error()));
    }
    return reply_with(net::api_request(std::get<0>(*args), "", net::endpoints::VERSION));
}

} // namespace

std::string strip_unauthorized_prefix(std::string_view message) {
    // The prefix includes its trailing space: "401: 401: wrong password" becomes "wrong password",
    // while "401:wrong" and a "401: " further inside the text stay as they are.
    while (message.starts_with(UNAUTHORIZED_PREFIX)) {
        message.remove_prefix(UNAUTHORIZED_PREFIX.size());
    }
    return std::string(message);
}

std::vector<CommandEntry> account_commands() {
    std::vector<CommandEntry> rows = {
        {"login", CommandKind::asynchronous, login},
        {"logout", CommandKind::asynchronous, logout},
        {"change_password", CommandKind::asynchronous, change_password},
        {"newest_version", CommandKind::asynchronous, newest_version},
    };
    // Taking the group by value matters: elements of a braced list are const, so a reference would
    // turn the moves below into copies.
    for (auto group : {store_commands(), admin_commands()}) {
        for (auto& row : group) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

} // namespace tovrel::api
