// The developer's administration commands: accounts, prices and cover art. The server decides
// whether the signed-in user may do any of it.
#include "api/account_commands.hpp"
#include "api/command_reply.hpp"
#include "api/cover_upload.hpp"
#include "net/endpoints.hpp"
#include "net/server_connection.hpp"

namespace tovrel::api {
namespace {

// Administration requests are built from the page's arguments and sent with the caller's token.
// Four handlers send a small JSON body through api_request and differ in endpoint and members. The
// cover upload assembles its own request, because its body is the image's raw bytes. No handler
// checks the user's role; a refusal comes back as the server's message.
[[nodiscard]] Result<Reply> create_user(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Text, Text, Text>("server", "token", "username",
                                                              "password", "role");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, username, password, role] = *args;
    Json body = {{"password", password}, {"role", role}, {"username", username}};
    return reply_with(net::api_request(server, token, net::endpoints::USERS, body));
}

// The user is named by the id in the address, so the body is an empty object.
[[nodiscard]] Result<Reply> remove_user(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Integer>("server", "token", "userId");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, user_id] = *args;
    return reply_with(
        net::api_request(server, token, net::endpoints::user_remove(user_id), Json::object()));
}

// Sets a password for another account by id. It asks for no old password, unlike change_password,
// which sends both.
[[nodiscard]] Result<Reply> reset_password(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Integer, Text>("server", "token", "userId", "password");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, user_id, password] = *args;
    Json body = {{"password", password}};
    return reply_with(
        net::api_request(server, token, net::endpoints::user_password(user_id), body));
}

// The price goes out as the integer received, with no range check here; the game's id is in the
// address, not the body.
[[nodiscard]] Result<Reply> set_price(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Integer, Integer>("server", "token", "gameId", "kr");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, game_id, kr] = *args;
    Json body = {{"kr", kr}};
    return reply_with(net::api_request(server, token, net::endpoints::game_price(game_id), body));
}

// The file is read first, then its name judged, then the address: each failure in that order.
[[nodiscard]] Result<Reply> upload_cover(const CommandInput& input) {
    auto args = input.args.read<Text, Text, Integer, Text>("server", "token", "gameId", "path");
    if (!args) {
        return fail(std::move(args.error()));
    }
    auto& [server, token, game_id, path] = *args;
    auto bytes = read_cover_file(path);
    if (!bytes) {
        return fail(std::move(bytes.error()));
    }
    // Judged from the name alone, after the read: a missing "cover.txt" reports that it could not
    // be read, and an existing one is refused for its type.
    auto content_type = cover_content_type(path);
    if (!content_type) {
        return fail(std::string(COVER_TYPE_REFUSED));
    }
    // The other handlers hand the server text to api_request; this one joins the address itself
    // and so must normalize it first.
    auto base = net::normalize_server(server);
    if (!base) {
        return fail(std::move(base.error()));
    }
    net::HttpRequest request;
    request.method = "POST";
    request.url = *base + net::endpoints::game_cover(game_id);
    // with_token takes the request over and returns it, so the result has to be assigned back
    // before more is added.
    request = net::with_token(std::move(request), token);
    request.headers.emplace_back("content-type", std::string(*content_type));
    // Moved so that a large image is not held twice; bytes must not be used after this.
    request.body = std::move(*bytes);
    auto answer = net::send_on_shared_client(request);
    if (!answer) {
        // The transport's own error is dropped for one fixed text. A refusal by the server is an
        // answer, not a failure here, and goes through read_answer below.
        return fail(std::string(net::CANNOT_REACH));
    }
    return reply_with(net::read_answer(*answer));
}

} // namespace

// These rows reach the command table through account_commands, which appends them after the store
// rows. They are asynchronous, as they wait on the network or on a file.
std::vector<CommandEntry> admin_commands() {
    return {
        {"create_user", CommandKind::asynchronous, create_user},
        {"remove_user", CommandKind::asynchronous, remove_user},
        {"reset_password", CommandKind::asynchronous, reset_password},
        {"set_price", CommandKind::asynchronous, set_price},
        {"upload_cover", CommandKind::asynchronous, upload_cover},
    };
}

} // namespace tovrel::api
