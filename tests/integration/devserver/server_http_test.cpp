// The development server over plain HTTP: sign-in, records, rights, friends, tickets, builds,
// uploads with vantor and state kept across a restart.
#include "dev_server.hpp"

#include "build_config.hpp"
#include "games/zip_directory.hpp"
#include "platform/files.hpp"
#include "zip_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace tovrel::testing {
namespace {

// Each test gets a new fixture, so accounts, friendships and uploads made by one test are not seen
// by the next. Members are destroyed in reverse order: the server goes first and the folder under
// it after, so keep this declaration order.
class DevServerTest : public ::testing::Test {
  protected:
    TemporaryFolder data;
    // The server keeps its state in a subfolder of its own. The temporary folder above it is free
    // for a test's own files, such as a downloaded archive or a folder to upload.
    DevServer server{data.path() / "data"};
};

// Checks names only: a member that is null still counts as present, and extra members are allowed.
// A value that is not an object gives false, so an error answer fails the expectation instead of
// throwing.
bool has_members(const Json& value, std::initializer_list<const char*> keys) {
    if (!value.is_object()) {
        return false;
    }
    for (const char* key : keys) {
        if (!value.contains(key)) {
            return false;
        }
    }
    return true;
}

// The members a build has in the catalog. It is used for the builds listed under a game; for the
// library's single build the tests check just platform and channel.
constexpr std::initializer_list<const char*> BUILD_MEMBERS = {
    "id",   "version", "platform", "channel",     "status",
    "size", "sha256",  "notes",    "uploaded_at", "launch"};

// A wrong password, an unknown name and a missing password must get the same status and text, so
// that the answer does not tell which usernames exist.
TEST_F(DevServerTest, SignInAnswersTokenNameAndRoleAndRefusesWithPlainText) {
    auto answer = server.post("/api/login", {{"username", "demo"}, {"password", DEMO_PASSWORD}});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    Json signed_in = Json::parse(answer->body);
    EXPECT_EQ(signed_in["username"], "demo");
    EXPECT_EQ(signed_in["role"], "developer");
    // At least 128 random bits.
    EXPECT_GE(signed_in["token"].get<std::string>().size(), 32u);

    struct Case {
        Json body;
    };
    // The vector is a temporary, but the loop keeps it alive until it ends, so the reference to
    // each case stays valid.
    for (const Case& refused : std::vector<Case>{
             {{{"username", "demo"}, {"password", "wrong password"}}},
             {{{"username", "nobody"}, {"password", DEMO_PASSWORD}}},
             {{{"username", "demo"}}},
         }) {
        auto reply = server.post("/api/login", refused.body);
        // The result is empty when no reply came at all. The assertion stops the test there,
        // before the arrow would reach into nothing.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401) << refused.body.dump();
        EXPECT_EQ(reply->body, "Wrong username or password.");
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    }
}

// Reads the state file while the server still runs, so this also needs a sign-in to be saved by
// the time it is answered.
TEST_F(DevServerTest, TokensAreStoredOnlyAsHashesAndPasswordsAsSaltedHashes) {
    std::string token = server.sign_in("demo");
    std::ifstream file(data.path() / "data" / "state.json");
    // The extra parentheses round the first iterator make this a variable; without them the line
    // would declare a function.
    std::string state((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(state.find(token), std::string::npos);
    // Finding the hash proves that the file was read and holds this sign-in. With a missing or
    // empty file the search for the plain token would find nothing and pass for the wrong reason.
    EXPECT_NE(state.find(sha256_hex(token)), std::string::npos);
    EXPECT_EQ(state.find(DEMO_PASSWORD), std::string::npos);
    EXPECT_NE(state.find("pbkdf2-sha256$"), std::string::npos);
}

TEST_F(DevServerTest, CatalogAndLibraryHaveTheLaunchersRecordShapes) {
    std::string token = server.sign_in("demo");
    Json games = server.get_json("/api/games", token);
    ASSERT_TRUE(games.is_array());
    ASSERT_GE(games.size(), 3u);
    for (const auto& game : games) {
        EXPECT_TRUE(
            has_members(game, {"id", "name", "description", "price_ore", "cover_url", "builds"}))
            << game.dump();
        // Must stop the test on an empty list, because the next line reads element 0 of a constant
        // array, which is undefined when there is none.
        ASSERT_FALSE(game["builds"].empty());
        EXPECT_TRUE(has_members(game["builds"][0], BUILD_MEMBERS));
        EXPECT_TRUE(game["cover_url"].get<std::string>().starts_with("/covers/"));
    }

    Json library = server.get_json("/api/library?platform=linux", token);
    ASSERT_TRUE(library.is_array());
    Json drift = find_game(library, "Pixel Drift");
    EXPECT_TRUE(has_members(drift, {"id", "name", "description", "price_ore", "cover_url", "how",
                                    "added_at", "build"}));
    EXPECT_EQ(drift["how"], "free");
    // A library entry carries one build, picked for the platform in the query, where the catalog
    // carries a list. The assertion guards the two member reads that follow.
    ASSERT_TRUE(drift["build"].is_object());
    EXPECT_EQ(drift["build"]["platform"], "linux");
    EXPECT_EQ(drift["build"]["channel"], "main");
    EXPECT_EQ(find_game(library, "Crypt Crawler")["how"], "bought");

    // No build for a platform nobody uploaded for.
    Json windows = server.get_json("/api/library?platform=windows", token);
    // The game stays in the list with a null build; it is not left out because the platform has
    // none.
    EXPECT_TRUE(find_game(windows, "Pixel Drift")["build"].is_null());

    Json profile = server.get_json("/api/profile", token);
    EXPECT_TRUE(has_members(
        profile, {"username", "role", "display_name", "avatar", "created_at", "play_seconds"}));
    // Asked with an empty token: the version is answered without a sign-in. The page address ends
    // in a slash, which the server's own url does not have.
    Json version = server.get_json("/api/version", "");
    EXPECT_EQ(version["version"], std::string(build::VERSION));
    EXPECT_EQ(version["page"], server.url() + "/");
}

// Signs in twice to the same account so that one sign-in can be ended while the other goes on. The
// ended token, an empty one and an invented one must all be refused alike on each path.
TEST_F(DevServerTest, AnEndedOrUnknownTokenIsAnswered401) {
    std::string token = server.sign_in("demo");
    std::string other = server.sign_in("demo");
    auto logout = server.post("/api/logout", Json::object(), token);
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 200);
    for (const std::string path : {"/api/games", "/api/library?platform=linux", "/api/profile",
                                   "/api/profile/activity", "/api/users"}) {
        for (const std::string& refused : {token, std::string(), std::string("made-up")}) {
            auto answer = server.get(path, refused);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 401) << path;
        }
    }
    // Signing out ends only that sign-in.
    EXPECT_EQ(server.get("/api/profile", other)->status, 200);
}

// A friend's token is valid, so the answer is 403 and not 401: the server knows who asks but the
// role does not allow it.
TEST_F(DevServerTest, AdministrationIsForDevelopersOnly) {
    std::string friend_token = server.sign_in("mira");
    struct Case {
        std::string path;
        Json body; // null: GET
    };
    // A null body selects GET in the loop below. A POST without content therefore has to use an
    // empty object, as the removal does; with nullptr it would be sent as a GET.
    const std::vector<Case> cases = {
        {"/api/users", nullptr},
        {"/api/users",
         {{"username", "newcomer"}, {"password", "long enough pw"}, {"role", "friend"}}},
        {"/api/users/2/remove", Json::object()},
        {"/api/users/2/password", {{"password", "long enough pw"}}},
        {"/api/games/1/price", {{"kr", 10}}},
    };
    for (const auto& c : cases) {
        auto answer = c.body.is_null() ? server.get(c.path, friend_token)
                                       : server.post(c.path, c.body, friend_token);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403) << c.path;
        EXPECT_EQ(answer->body, "Only a developer may do this.");
    }
    // Kept out of the table because it sends raw bytes and not JSON. The bytes are no real PNG
    // image, yet the role decides the answer.
    auto cover = server.post_bytes("/api/games/1/cover", "png bytes", "image/png", friend_token);
    EXPECT_EQ(cover->status, 403);
}

TEST_F(DevServerTest, AccountsNeedPasswordsOfTenCharactersAndResetsEndEverySignIn) {
    std::string demo = server.sign_in("demo");
    struct Case {
        std::string password;
        int status;
    };
    // Nine characters are refused and ten accepted. Both use the same username, so the 201 also
    // shows that the refused attempt left no account behind; otherwise the second would be a
    // duplicate.
    for (const Case& c : std::vector<Case>{{"123456789", 400}, {"1234567890", 201}}) {
        auto answer = server.post(
            "/api/users", {{"username", "newcomer"}, {"password", c.password}, {"role", "friend"}},
            demo);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
    }
    // Differs from the existing account only in upper and lower case and still conflicts, so
    // usernames are compared without regard to case.
    EXPECT_EQ(server
                  .post("/api/users",
                        {{"username", "NewComer"}, {"password", "1234567890"}, {"role", "friend"}},
                        demo)
                  ->status,
              409);
    // Name and password are acceptable here, which leaves the unknown role as the reason for the
    // 400.
    EXPECT_EQ(server
                  .post("/api/users",
                        {{"username", "boss"}, {"password", "1234567890"}, {"role", "admin"}}, demo)
                  ->status,
              400);

    Json users = server.get_json("/api/users", demo);
    // Zero stands for not found. The assertion after the loop stops the test before a path with id
    // 0 is built from it.
    std::int64_t newcomer_id = 0;
    for (const auto& user : users) {
        EXPECT_TRUE(
            has_members(user, {"id", "username", "role", "display_name", "avatar", "created_at"}));
        if (user["username"] == "newcomer") {
            newcomer_id = user["id"];
        }
    }
    ASSERT_NE(newcomer_id, 0);

    // A change ends the account's other sign-ins; a reset ends all of them.
    std::string first = server.sign_in("newcomer", "1234567890");
    // Two sign-ins to one account: the password is changed through the second, which must survive
    // while the first ends.
    std::string second = server.sign_in("newcomer", "1234567890");
    auto changed =
        server.post("/api/password", {{"old", "1234567890"}, {"new", "0987654321"}}, second);
    ASSERT_EQ(changed->status, 200) << changed->body;
    EXPECT_EQ(server.get("/api/profile", first)->status, 401);
    EXPECT_EQ(server.get("/api/profile", second)->status, 200);
    // A wrong old password gives 403 and not 401, and does not end the sign-in: the next request
    // with the same token gets as far as the check of the new password and is answered 400.
    EXPECT_EQ(
        server.post("/api/password", {{"old", "wrong-password"}, {"new", "0987654321x"}}, second)
            ->status,
        403);
    EXPECT_EQ(
        server.post("/api/password", {{"old", "0987654321"}, {"new", "short"}}, second)->status,
        400);

    auto path = "/api/users/" + std::to_string(newcomer_id);
    // The developer's reset keeps the same length rule as the other two ways to set a password.
    // After a refused reset the old one would still hold, so the accepted reset follows
    // separately.
    EXPECT_EQ(server.post(path + "/password", {{"password", "short"}}, demo)->status, 400);
    EXPECT_EQ(server.post(path + "/password", {{"password", "brand new password"}}, demo)->status,
              200);
    // This token survived the account's own password change above, but a reset by a developer
    // spares none.
    EXPECT_EQ(server.get("/api/profile", second)->status, 401);
    std::string third = server.sign_in("newcomer", "brand new password");

    // Removal ends the open sign-in, and the login after it fails with 401 although the password
    // was right until then, just as for a name that never existed.
    EXPECT_EQ(server.post(path + "/remove", Json::object(), demo)->status, 200);
    EXPECT_EQ(server.get("/api/profile", third)->status, 401);
    EXPECT_EQ(
        server.post("/api/login", {{"username", "newcomer"}, {"password", "brand new password"}})
            ->status,
        401);
}

TEST_F(DevServerTest, AddingGamesRecordsHowAndActivityNewestFirst) {
    std::string jonas = server.sign_in("jonas");
    Json games = server.get_json("/api/games", jonas);
    std::int64_t hopper = find_game(games, "Star Hopper")["id"];
    std::int64_t crypt = find_game(games, "Crypt Crawler")["id"];
    EXPECT_EQ(server.post("/api/library", {{"game_id", hopper}}, jonas)->status, 200);
    EXPECT_EQ(server.post("/api/library", {{"game_id", crypt}}, jonas)->status, 200);
    // Adding a game twice is a conflict and an unknown id is not found. Neither may write an
    // activity entry, or the positions checked further down would shift.
    EXPECT_EQ(server.post("/api/library", {{"game_id", crypt}}, jonas)->status, 409);
    EXPECT_EQ(server.post("/api/library", {{"game_id", 999}}, jonas)->status, 404);

    Json library = server.get_json("/api/library?platform=linux", jonas);
    EXPECT_EQ(find_game(library, "Star Hopper")["how"], "free");
    EXPECT_EQ(find_game(library, "Crypt Crawler")["how"], "bought");

    ASSERT_EQ(server
                  .post("/api/activity",
                        {{"kind", "install"}, {"game_id", hopper}, {"detail", "v1.0.0"}}, jonas)
                  ->status,
              200);
    Json activity = server.get_json("/api/profile/activity", jonas);
    // At least three, since the account may have activity from the demo content. The three newest
    // are the ones made above.
    ASSERT_GE(activity.size(), 3u);
    // Compares the whole object, so an extra member fails too. The time cannot be known
    // beforehand, so it is copied from the answer to compare equal to itself.
    EXPECT_EQ(activity[0], (Json{{"kind", "install"},
                                 {"game", "Star Hopper"},
                                 {"detail", "v1.0.0"},
                                 {"created_at", activity[0]["created_at"]}}));
    // Newest first means install, bought, added: the reverse of the order of the requests. Times
    // have whole seconds, so entries made this quickly can carry the same one and the order cannot
    // rest on the time alone.
    EXPECT_EQ(activity[1]["kind"], "bought");
    EXPECT_EQ(activity[1]["game"], "Crypt Crawler");
    EXPECT_EQ(activity[2]["kind"], "added");
    EXPECT_EQ(activity[0]["created_at"].get<std::string>().size(), 19u); // YYYY-MM-DD HH:MM:SS

    // Measured as a difference, because the demo content may already have given the account play
    // time. The refused report of -5 must leave no trace: the end value is before + 90, not before
    // + 85.
    std::int64_t before = server.get_json("/api/profile", jonas)["play_seconds"];
    EXPECT_EQ(server.post("/api/playtime", {{"game_id", hopper}, {"seconds", 90}}, jonas)->status,
              200);
    EXPECT_EQ(server.post("/api/playtime", {{"game_id", hopper}, {"seconds", -5}}, jonas)->status,
              400);
    EXPECT_EQ(server.get_json("/api/profile", jonas)["play_seconds"], before + 90);

    // The avatar is a character outside ASCII, so this also checks that UTF-8 text comes back
    // unchanged.
    ASSERT_EQ(server.post("/api/profile", {{"display_name", "J."}, {"avatar", "🎲"}}, jonas)->status,
              200);
    Json profile = server.get_json("/api/profile", jonas);
    EXPECT_EQ(profile["display_name"], "J.");
    EXPECT_EQ(profile["avatar"], "🎲");
}

// Asks for the same build before and after the game is added to the library, so that ownership is
// the only thing that changes between 403 and 200.
TEST_F(DevServerTest, DownloadsStreamTheArchiveOnlyForOwnersAndDevelopers) {
    std::string jonas = server.sign_in("jonas");
    Json hopper = find_game(server.get_json("/api/games", jonas), "Star Hopper");
    Json build = hopper["builds"][0];
    std::string path =
        "/api/builds/" + std::to_string(build["id"].get<std::int64_t>()) + "/download";

    auto refused = server.get(path, jonas);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, "That game is not in your library.");
    // An unknown build is 404 even for someone who owns nothing of it, so the lookup comes before
    // the question of ownership.
    EXPECT_EQ(server.get("/api/builds/999/download", jonas)->status, 404);

    ASSERT_EQ(server.post("/api/library", {{"game_id", hopper["id"]}}, jonas)->status, 200);
    // Jonas may download as an owner and demo as a developer. Demo does not own Star Hopper in the
    // demo content, as the ticket test shows with its 403, so it is the role that counts for him.
    for (const std::string& token : {jonas, server.sign_in("demo")}) {
        auto answer = server.get(path, token);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200);
        // Size and hash are compared with the catalog record, so a cut or altered stream fails
        // here.
        EXPECT_EQ(answer->body.size(), build["size"].get<std::size_t>());
        EXPECT_EQ(sha256_hex(answer->body), build["sha256"]);
    }
}

TEST_F(DevServerTest, DemoBuildHoldsAnExecutableNamedAsTheGamesFolder) {
    std::string demo = server.sign_in("demo");
    Json drift = find_game(server.get_json("/api/games", demo), "Pixel Drift");
    auto answer = server.get(
        "/api/builds/" + std::to_string(drift["builds"][0]["id"].get<std::int64_t>()) + "/download",
        demo);
    ASSERT_EQ(answer->status, 200);
    // Read back with the launcher's own reader, as an install would read it.
    const auto archive_path = data.path() / "pixel-drift.zip";
    // Written beside the server's data folder, not into it, so the server's own files stay
    // untouched.
    write_bytes(archive_path, answer->body);
    auto file = platform::open_file(archive_path, "rb");
    ASSERT_TRUE(file);
    auto directory = games::read_zip_directory(file.get());
    ASSERT_TRUE(directory) << directory.error();
    auto game = std::ranges::find(directory->entries, "pixel-drift", &games::ZipEntry::name);
    // Without this check a missing entry would leave the end iterator, and the lines below would
    // read through it.
    ASSERT_NE(game, directory->entries.end());
    constexpr std::uint8_t MADE_ON_UNIX = 3;
    EXPECT_EQ(game->made_by_system, MADE_ON_UNIX);
    // For an entry made on Unix the upper 16 bits of the external attributes hold the file mode. A
    // regular file with mode 0100755 shifts down to that value, and the mask 0777 drops the file
    // type and leaves 0755.
    EXPECT_EQ((game->external_attributes >> 16) & 0777, 0755u);
}

TEST_F(DevServerTest, PresenceAndTheFriendsList) {
    std::string demo = server.sign_in("demo");
    std::string jonas = server.sign_in("jonas");
    Json games = server.get_json("/api/games", demo);
    std::int64_t tactics = find_game(games, "Tiny Tactics")["id"];

    // One request does two jobs: it reports what the user plays, with 0 for nothing, and its
    // answer is the friends list with the open requests.
    auto list_answer = server.post("/api/presence", {{"playing", 0}}, demo);
    ASSERT_EQ(list_answer->status, 200);
    Json list = Json::parse(list_answer->body);
    EXPECT_TRUE(list["code"].is_string());
    auto entry_of = [](const Json& friends, const std::string& name) {
        for (const auto& f : friends) {
            if (f["username"] == name)
                return f;
        }
        // A name that is not listed gives null, and a member read from it is null too. That equals
        // neither true nor false but does equal nullptr, so each check that playing is null stands
        // beside a check of online.
        return Json();
    };
    Json mira = entry_of(list["friends"], "mira");
    EXPECT_TRUE(
        has_members(mira, {"username", "display_name", "avatar", "online", "playing", "joinable"}));
    EXPECT_EQ(mira["online"], true);
    EXPECT_EQ(mira["joinable"], true);
    EXPECT_EQ(mira["playing"]["name"], "Star Hopper");
    // Jonas has signed in above but sent no presence yet, so signing in alone does not make a user
    // online.
    EXPECT_EQ(entry_of(list["friends"], "jonas")["online"], false);
    EXPECT_EQ(entry_of(list["friends"], "jonas")["playing"], nullptr);
    ASSERT_EQ(list["incoming"].size(), 1u);
    EXPECT_EQ(list["incoming"][0]["username"], "ada");

    // Jonas starts a game of his library; a game he does not own does not count.
    ASSERT_EQ(server.post("/api/presence", {{"playing", tactics}}, jonas)->status, 200);
    Json seen =
        entry_of(Json::parse(server.post("/api/presence", {{"playing", 0}}, demo)->body)["friends"],
                 "jonas");
    EXPECT_EQ(seen["online"], true);
    EXPECT_EQ(seen["joinable"], true);
    EXPECT_EQ(seen["playing"], (Json{{"id", tactics}, {"name", "Tiny Tactics"}}));
    // The report is accepted with 200 and still counts as being online; only the game is left out
    // of what friends see.
    ASSERT_EQ(
        server.post("/api/presence", {{"playing", find_game(games, "Star Hopper")["id"]}}, jonas)
            ->status,
        200);
    seen =
        entry_of(Json::parse(server.post("/api/presence", {{"playing", 0}}, demo)->body)["friends"],
                 "jonas");
    EXPECT_EQ(seen["online"], true);
    EXPECT_EQ(seen["playing"], nullptr);
}

// Does not use the fixture because the server needs an extra argument: presence lasts one second
// here, so the test need not wait out a longer span.
TEST(DevServerPresence, APresenceRequestKeepsItsUserOnlineForAWhileOnly) {
    TemporaryFolder data;
    DevServer server(data.path() / "data", {"--online-for", "1"});
    std::string demo = server.sign_in("demo");
    std::string jonas = server.sign_in("jonas");
    // Demo asks for the list, which renews his own presence but not that of the friend asked
    // about. A friend who is not listed counts as offline.
    auto online = [&](const std::string& name) {
        Json list = Json::parse(server.post("/api/presence", {{"playing", 0}}, demo)->body);
        for (const auto& f : list["friends"]) {
            if (f["username"] == name)
                return f["online"].get<bool>();
        }
        return false;
    };
    ASSERT_EQ(server.post("/api/presence", {{"playing", 0}}, jonas)->status, 200);
    // Has to run within a second of the report above, so put nothing slow between the two.
    EXPECT_TRUE(online("jonas"));
    // Waits out the one-second presence given on the command line.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(online("jonas"));
    EXPECT_TRUE(online("mira")); // the demo keeps her playing
}

TEST_F(DevServerTest, FriendRequestsByNameOrCodeAcceptAndRemove) {
    std::string demo = server.sign_in("demo");
    std::string ada = server.sign_in("ada");
    std::string jonas = server.sign_in("jonas");
    std::string ada_code =
        Json::parse(server.post("/api/presence", {{"playing", 0}}, ada)->body)["code"];

    // Ada had asked demo already: adding her makes them friends at once.
    auto added = server.post("/api/friends/add", {{"who", "ada"}}, demo);
    ASSERT_EQ(added->status, 200) << added->body;
    EXPECT_EQ(Json::parse(added->body)["friends"], true);

    // Jonas asks Ada by her code, typed in lower case; Ada accepts.
    std::string typed = ada_code;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (auto& c : typed)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto asked = server.post("/api/friends/add", {{"who", typed}}, jonas);
    ASSERT_EQ(asked->status, 200) << asked->body;
    EXPECT_EQ(Json::parse(asked->body)["friends"], false);
    Json jonas_list = Json::parse(server.post("/api/presence", {{"playing", 0}}, jonas)->body);
    ASSERT_EQ(jonas_list["outgoing"].size(), 1u);
    EXPECT_EQ(jonas_list["outgoing"][0]["username"], "ada");
    EXPECT_EQ(server.post("/api/friends/accept", {{"username", "jonas"}}, ada)->status, 200);
    // The first accept used up the request, so the second finds none and is a conflict.
    EXPECT_EQ(server.post("/api/friends/accept", {{"username", "jonas"}}, ada)->status, 409);

    struct Case {
        std::string action;
        Json body;
        int status;
    };
    // The order of the cases matters, as each works on the state left by the one before: ada is a
    // friend from the start of the test, the first removal ends that, and the second then has
    // nothing to remove.
    for (const Case& c : std::vector<Case>{
             {"add", {{"who", "demo"}}, 400}, // oneself
             {"add", {{"who", "ada"}}, 409},  // friends already
             {"add", {{"who", "nobody-here"}}, 404},
             {"remove", {{"username", "ada"}}, 200}, // friend removed
             {"remove", {{"username", "ada"}}, 409}, // nothing left to remove
         }) {
        auto answer = server.post("/api/friends/" + c.action, c.body, demo);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status)
            << c.action << " " << c.body.dump() << ": " << answer->body;
    }
    // Taking back an own request.
    ASSERT_EQ(server.post("/api/friends/add", {{"who", "ada"}}, demo)->status, 200);
    EXPECT_EQ(server.post("/api/friends/remove", {{"username", "ada"}}, demo)->status, 200);
    EXPECT_TRUE(
        Json::parse(server.post("/api/presence", {{"playing", 0}}, ada)->body)["incoming"].empty());
}

TEST_F(DevServerTest, FriendProfilesAreForFriendsOnly) {
    std::string demo = server.sign_in("demo");
    Json mira = server.get_json("/api/friends/mira/profile", demo);
    EXPECT_TRUE(has_members(
        mira, {"username", "display_name", "avatar", "created_at", "games", "activity"}));
    ASSERT_FALSE(mira["games"].empty());
    EXPECT_TRUE(has_members(mira["games"][0], {"name", "cover_url", "seconds"}));
    ASSERT_FALSE(mira["activity"].empty());
    EXPECT_TRUE(has_members(mira["activity"][0], {"kind", "game", "detail", "created_at"}));

    // Ada has sent demo a request that is still open. A pending request is not a friendship, so
    // her profile stays closed.
    auto stranger = server.get("/api/friends/ada/profile", demo);
    EXPECT_EQ(stranger->status, 403);
    EXPECT_EQ(stranger->body, "Only friends can see this profile.");
}

TEST_F(DevServerTest, TicketsForOwnGamesAndForJoiningAPlayingFriend) {
    std::string demo = server.sign_in("demo");
    Json games = server.get_json("/api/games", demo);
    std::int64_t drift = find_game(games, "Pixel Drift")["id"];
    std::int64_t hopper = find_game(games, "Star Hopper")["id"];

    // An empty join asks for a ticket to the user's own game, which needs the game in the library.
    // Star Hopper is not there yet and gives 403.
    auto own = server.post("/api/ticket", {{"game_id", drift}, {"join", ""}}, demo);
    ASSERT_EQ(own->status, 200);
    EXPECT_FALSE(Json::parse(own->body)["ticket"].get<std::string>().empty());
    EXPECT_EQ(server.post("/api/ticket", {{"game_id", hopper}, {"join", ""}}, demo)->status, 403);

    // Demo must own both games before the table runs. Otherwise the missing ownership could answer
    // 403 and hide the 409 that each refused join is meant to give.
    ASSERT_EQ(server.post("/api/library", {{"game_id", hopper}}, demo)->status, 200);
    struct Case {
        std::int64_t game;
        std::string join;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {hopper, "mira", 200},  // playing Star Hopper, joinable
             {drift, "mira", 409},   // not in that game
             {hopper, "jonas", 409}, // offline
             {hopper, "ada", 409},   // not a friend
         }) {
        auto answer = server.post("/api/ticket", {{"game_id", c.game}, {"join", c.join}}, demo);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << c.join << ": " << answer->body;
    }
}

TEST_F(DevServerTest, PriceAndCoverAreSetAndTheCoverIsServed) {
    std::string demo = server.sign_in("demo");
    Json games = server.get_json("/api/games", demo);
    std::int64_t drift = find_game(games, "Pixel Drift")["id"];
    auto game_path = "/api/games/" + std::to_string(drift);

    EXPECT_EQ(server.post(game_path + "/price", {{"kr", 25}}, demo)->status, 200);
    EXPECT_EQ(server.post(game_path + "/price", {{"kr", -1}}, demo)->status, 400);
    // The price is set in kronor and listed in öre, a hundred to the krona, so 25 becomes 2500.
    // Read after the refused -1, it also shows that a bad price changes nothing.
    EXPECT_EQ(find_game(server.get_json("/api/games", demo), "Pixel Drift")["price_ore"], 2500);

    // The eight bytes of the PNG signature followed by plain text. The upload is accepted, so the
    // content past the signature is not decoded as an image.
    const std::string image = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of an image";
    // The same bytes under another content type are refused, so the declared type counts.
    EXPECT_EQ(server.post_bytes(game_path + "/cover", image, "image/gif", demo)->status, 415);
    auto uploaded = server.post_bytes(game_path + "/cover", image, "image/png", demo);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    std::string cover_url =
        find_game(server.get_json("/api/games", demo), "Pixel Drift")["cover_url"];
    ASSERT_TRUE(cover_url.starts_with("/covers/")) << cover_url;
    // Fetched without a token: covers are served to anyone. The nosniff header checked below keeps
    // a browser from guessing a type other than the one sent.
    auto served = server.get(cover_url);
    ASSERT_EQ(served->status, 200);
    EXPECT_EQ(served->body, image);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
    // The encoded slash makes the name decode to ../state.json. It must not lead out of the covers
    // to the file that holds the accounts.
    EXPECT_EQ(server.get("/covers/..%2Fstate.json")->status, 404);
}

TEST_F(DevServerTest, VantorUploadsAFolderAndTheBuildAppearsInTheCatalog) {
    std::string demo = server.sign_in("demo");
    auto folder = data.path() / "My Build";
    std::filesystem::create_directories(folder / "bin");
    {
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // on disk before vantor reads the folder.
        std::ofstream(folder / "bin" / "start.sh") << "#!/bin/sh\necho started\n";
        std::ofstream(folder / "assets.dat") << "level data";
    }
    std::filesystem::permissions(folder / "bin" / "start.sh", std::filesystem::perms(0755));
    auto vantor = std::filesystem::path(TOVREL_BIN_DIR) / "vantor";
    // The lines below change single arguments by position: 5 is the value of the version and 13
    // that of the token. Adding or moving an argument before them means changing those numbers
    // too. The server address ends in a slash, which vantor has to accept.
    std::vector<std::string> args = {
        "--file",      folder.string(),    "--game",  "Moon Garden", "--version",
        "0.3.1",       "--platform",       "linux",   "--channel",   "main",
        "--server",    server.url() + "/", "--token", demo,          "--launch",
        "bin/start.sh"};
    ToolRun run = run_tool(vantor, args);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("uploaded Moon Garden 0.3.1"), std::string::npos) << run.out;

    Json game = find_game(server.get_json("/api/games", demo), "Moon Garden");
    // The catalog had no such game before, so the upload created it along with its first build.
    ASSERT_EQ(game["builds"].size(), 1u);
    Json build = game["builds"][0];
    EXPECT_EQ(build["version"], "0.3.1");
    EXPECT_EQ(build["launch"], "bin/start.sh");
    // Downloads the stored archive and compares it with the size and hash in the catalog, so the
    // record is known to describe the file that is served.
    auto archive = server.get(
        "/api/builds/" + std::to_string(build["id"].get<std::int64_t>()) + "/download", demo);
    ASSERT_EQ(archive->status, 200);
    EXPECT_EQ(sha256_hex(archive->body), build["sha256"]);
    EXPECT_EQ(archive->body.size(), build["size"].get<std::size_t>());

    // A second upload adds a build to the same game; a friend's upload is refused.
    args[5] = "0.4.0";
    ASSERT_EQ(run_tool(vantor, args).exit_status, 0);
    EXPECT_EQ(find_game(server.get_json("/api/games", demo), "Moon Garden")["builds"].size(), 2u);
    args[13] = server.sign_in("mira");
    ToolRun refused = run_tool(vantor, args);
    EXPECT_NE(refused.exit_status, 0);
    // The server's own text has to reach the user through the tool's error output, not just a
    // failing exit status.
    EXPECT_NE(refused.err.find("Only a developer may do this."), std::string::npos) << refused.err;
}

TEST_F(DevServerTest, UploadsThatAreNotSafeOrNotZipArchivesAreRefused) {
    std::string demo = server.sign_in("demo");
    struct Case {
        std::string query;
        std::string body;
        int status;
    };
    // An end of central directory record without a comment: the 4 signature bytes and 18 zero
    // bytes make the 22 bytes of an archive with no entries.
    const std::string zip_magic = "PK\x05\x06" + std::string(18, '\0'); // an empty archive
    // The first five cases send the empty archive, so the query is what differs: a launch path
    // that climbs out, an absolute one, one with a drive letter (%5C is a backslash), an empty
    // game name and a platform with a space and a capital. The last turns it round, with a plain
    // query and a body that is no archive.
    for (const Case& c : std::vector<Case>{
             {"game=G&version=1&platform=linux&channel=main&launch=../evil", zip_magic, 400},
             {"game=G&version=1&platform=linux&channel=main&launch=/bin/sh", zip_magic, 400},
             {"game=G&version=1&platform=linux&channel=main&launch=C:%5Cgame.exe", zip_magic, 400},
             {"game=&version=1&platform=linux&channel=main", zip_magic, 400},
             {"game=G&version=1&platform=Linux%20OS&channel=main", zip_magic, 400},
             {"game=G&version=1&platform=linux&channel=main", "not a zip archive", 400},
         }) {
        auto answer = server.post_bytes("/api/upload?" + c.query, c.body, "application/zip", demo);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << c.query << ": " << answer->body;
    }
    // A refused upload must not leave its game behind without a build.
    Json games = server.get_json("/api/games", demo);
    for (const auto& game : games) {
        EXPECT_NE(game["name"], "G");
    }
}

TEST(DevServerRestart, StateIsKeptAcrossARestart) {
    TemporaryFolder data;
    std::string token;
    std::int64_t hopper = 0;
    {
        DevServer server(data.path() / "data");
        token = server.sign_in("jonas");
        hopper = find_game(server.get_json("/api/games", token), "Star Hopper")["id"];
        ASSERT_EQ(server.post("/api/library", {{"game_id", hopper}}, token)->status, 200);
        ASSERT_EQ(
            server.post("/api/profile", {{"display_name", "Jonas B"}, {"avatar", "JB"}}, token)
                ->status,
            200);
        std::string demo = server.sign_in("demo");
        ASSERT_EQ(
            server
                .post("/api/users",
                      {{"username", "later"}, {"password", "later-password"}, {"role", "friend"}},
                      demo)
                ->status,
            201);
        // Stopped by hand to check the result. The block then ends the first server before the
        // second opens the same folder, so the two never work on one state file.
        EXPECT_TRUE(server.stop());
    }
    DevServer again(data.path() / "data");
    // --demo again does not fill an existing state.
    EXPECT_NE(again.output().find("no demo content added"), std::string::npos) << again.output();
    // Uses the token from before the restart: sign-ins are part of the kept state, so nobody has
    // to sign in again.
    Json library = again.get_json("/api/library?platform=linux", token);
    EXPECT_EQ(find_game(library, "Star Hopper")["id"], hopper);
    EXPECT_EQ(again.get_json("/api/profile", token)["display_name"], "Jonas B");
    EXPECT_FALSE(again.sign_in("later", "later-password").empty());
    // The four demo games, counted once. Filling the state a second time would show up here as a
    // larger number.
    EXPECT_EQ(again.get_json("/api/games", token).size(), 4u);
}

// Changes from many connections at once: each answered one is on disk after a restart, and a
// server killed in the middle of saving leaves a state that reads.
TEST(DevServerRestart, ConcurrentChangesAreAllKeptAndAKillNeverCorruptsTheState) {
    TemporaryFolder data;
    constexpr int THREADS = 8;
    constexpr int REPORTS = 10;
    std::string token;
    std::int64_t before = 0;
    {
        DevServer server(data.path() / "data");
        token = server.sign_in("jonas");
        before = server.get_json("/api/profile", token)["play_seconds"];
        std::int64_t game = find_game(server.get_json("/api/games", token), "Pixel Drift")["id"];
        std::vector<std::thread> threads;
        std::atomic<int> answered{0};
        for (int t = 0; t < THREADS; ++t) {
            // All threads share one server object and the token by reference, and the counter is
            // atomic because they raise it together. A failed request is simply not counted; the
            // comparison after the joins reports it.
            threads.emplace_back([&] {
                for (int i = 0; i < REPORTS; ++i) {
                    auto answer =
                        server.post("/api/playtime", {{"game_id", game}, {"seconds", 1}}, token);
                    if (answer && answer->status == 200) {
                        ++answered;
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // 8 threads with 10 reports of one second each make 80 answers, and so 80 seconds to find
        // again after the restart. Two changes that overwrote each other would leave fewer.
        EXPECT_EQ(answered.load(), THREADS * REPORTS);
        // Kill while more changes are being saved.
        std::thread more([&] {
            for (int i = 0; i < 50; ++i) {
                // An empty result means that the connection failed, which is expected once the
                // server is killed, so the loop ends quietly.
                if (!server.post("/api/profile",
                                 {{"display_name", "J" + std::to_string(i)}, {"avatar", "JB"}},
                                 token)) {
                    break;
                }
            }
        });
        // Gives the other thread time to get into its saves. The moment of the kill is not exact,
        // and the checks hold wherever it falls.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server.kill_now();
        // The thread uses the server by reference, so it has to end before the block destroys that
        // object.
        more.join();
    }
    DevServer again(data.path() / "data");
    // The play time was answered before the kill and must be complete. The display name is not
    // checked, since which of the last changes reached the disk depends on timing.
    EXPECT_EQ(again.get_json("/api/profile", token)["play_seconds"], before + THREADS * REPORTS);
}

TEST(DevServerRestart, AStateFileThatCannotBeReadIsNeverOverwritten) {
    TemporaryFolder data;
    std::filesystem::create_directories(data.path() / "data");
    // The stream closes at the end of the statement, so the broken file is complete before the
    // server starts.
    std::ofstream(data.path() / "data" / "state.json") << "{ half a state";
    // Port 0 lets the system choose a free one. The --demo option matters here: it fills a new
    // state, and a file that cannot be parsed must not be taken for one.
    ToolRun run = run_tool(std::filesystem::path(TOVREL_BIN_DIR) / "tovrel-devserver",
                           {"--port", "0", "--data", (data.path() / "data").string(), "--demo"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("is not a state file"), std::string::npos) << run.err;
    std::ifstream file(data.path() / "data" / "state.json");
    // Compares the whole content, so neither a rewrite, an added byte nor a cut goes unnoticed.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()),
              "{ half a state");
}

} // namespace
} // namespace tovrel::testing
