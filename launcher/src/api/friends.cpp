// Friends commands, the presence request and the background refresh. The server decides
// everything about friendship; the launcher passes its answers on unchanged.
#include "api/friends.hpp"

#include "core/boundary.hpp"

#include "api/friends_login.hpp"
#include "core/game_lists.hpp"
#include "net/endpoints.hpp"
#include "net/server_connection.hpp"
#include "net/url.hpp"

#include <chrono>
#include <thread>

namespace tovrel::api {

[[nodiscard]] Result<Json> send_presence(std::string_view server, std::string_view token) {
    Json body = {{"playing", PLAYING_IDS.last_or_default()}};
    return net::api_request(server, token, net::endpoints::PRESENCE, body);
}

[[nodiscard]] Result<std::string> friend_profile_url(std::string_view server,
                                                     std::string_view username) {
    auto base = net::normalize_server(server);
    if (!base) {
        return fail(base.error());
    }
    auto url = net::parse_url(*base);
    if (!url) {
        return fail(url.error());
    }
    if (url->opaque_path) {
        return fail(std::string(BAD_ADDRESS));
    }
    auto& path = url->path;
    if (path.size() > 1 && path.back().empty()) {
        path.pop_back();
    }
    // The bare root "/" is one empty segment; what is appended follows it directly.
    if (path.size() == 1 && path.front().empty()) {
        path.clear();
    }
    for (std::size_t i = 0; i < std::size(net::endpoints::FRIEND_PROFILE_SEGMENTS); ++i) {
        std::string_view segment = i == net::endpoints::FRIEND_PROFILE_NAME_SEGMENT
                                       ? username
                                       : net::endpoints::FRIEND_PROFILE_SEGMENTS[i];
        // A dot segment would climb the path; the name is skipped rather than sent as one.
        if (segment == "." || segment == "..") {
            continue;
        }
        path.push_back(net::percent_encode(segment, net::EncodeSet::path_segment));
    }
    return url->serialize();
}

namespace {

[[nodiscard]] Result<Json> friend_profile(std::string_view server, std::string_view token,
                                          std::string_view username) {
    auto url = friend_profile_url(server, username);
    if (!url) {
        return fail(url.error());
    }
    net::HttpRequest request;
    request.method = "GET";
    request.url = std::move(*url);
    auto answer = net::send_on_shared_client(net::with_token(std::move(request), token));
    if (!answer) {
        return fail(std::string(net::CANNOT_REACH));
    }
    return net::read_answer(*answer);
}

// The body member each action names the user by; none for an action the server does not have.
std::optional<std::string_view> friend_action_member(std::string_view what) {
    if (what == "accept" || what == "remove") {
        return "username";
    }
    if (what == "add") {
        return "who";
    }
    return std::nullopt;
}

[[nodiscard]] Result<Reply> as_reply(Result<Json> outcome) {
    if (!outcome) {
        return fail(std::move(outcome.error()));
    }
    return Reply(*outcome);
}

} // namespace

std::vector<CommandEntry> friends_commands() {
    return {
        {"friends", CommandKind::asynchronous,
         [](const CommandInput& input) -> Result<Reply> {
             auto args = input.args.read<Text, Text>("server", "token");
             if (!args) {
                 return fail(args.error());
             }
             auto& [server, token] = *args;
             FRIENDS_LOGIN.store({server, token});
             return as_reply(send_presence(server, token));
         }},
        {"friend_do", CommandKind::asynchronous,
         [](const CommandInput& input) -> Result<Reply> {
             auto args = input.args.read<Text, Text, Text, Text>("server", "token", "what", "who");
             if (!args) {
                 return fail(args.error());
             }
             auto& [server, token, what, who] = *args;
             auto member = friend_action_member(what);
             if (!member) {
                 return fail(std::string(UNKNOWN_ACTION));
             }
             Json body = {{std::string(*member), who}};
             return as_reply(
                 net::api_request(server, token, net::endpoints::friend_action(what), body));
         }},
        {"friend_profile", CommandKind::asynchronous,
         [](const CommandInput& input) -> Result<Reply> {
             auto args = input.args.read<Text, Text, Text>("server", "token", "username");
             if (!args) {
                 return fail(args.error());
             }
             auto& [server, token, username] = *args;
             return as_reply(friend_profile(server, token, username));
         }},
    };
}

void emit_friends_lost(const AppHandlePtr& app, std::string_view message) {
    app->emit("friends-lost", Json(std::string(message)));
}

void refresh_friends(const AppHandlePtr& app) {
    auto login = FRIENDS_LOGIN.copy();
    if (!login) {
        return;
    }
    auto outcome = send_presence(login->server, login->token);
    // An answer for a pair that was signed out or replaced meanwhile must not reach the page.
    if (!FRIENDS_LOGIN.holds(*login)) {
        return;
    }
    if (outcome) {
        app->emit("friends", *outcome);
    } else {
        emit_friends_lost(app, outcome.error());
    }
}

void friends_refresh_thread(AppHandlePtr app) {
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(15));
        // One refresh that fails inside loses only itself; the next comes as usual.
        contain("friends refresh", [&app] { refresh_friends(app); });
    }
}

} // namespace tovrel::api
