// The launcher's own commands against the real development server: what the page does, from
// sign-in to joining a friend's game, and how the server's refusals reach the page.
#include "dev_server.hpp"

#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "recording_app.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace tovrel::testing {
namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own server, data folder and
// launcher state, and nothing a test changes reaches the next.
class LauncherAgainstDevServer : public ::testing::Test {
  protected:
    // Must stay the first member: the initialisers of `server` and `app` use its path. Members are
    // destroyed in reverse order, so the server has stopped before its data folder is removed.
    TemporaryFolder folder;
    DevServer server{folder.path() / "server-data"};
    std::shared_ptr<RecordingAppHandle> app =
        std::make_shared<RecordingAppHandle>(folder.path() / "launcher-data");

    // The command's JSON result; fails the test when the command fails.
    Json ok_call(const std::string& name, Json args) {
        // Goes through the launcher's command table by name. An empty result means that the table
        // has no such command, which is kept apart from a command that ran and failed.
        auto settled = call_command(app::launcher_command_table(), name, std::move(args), app);
        if (!settled) {
            ADD_FAILURE() << name << " is not a launcher command";
            return nullptr;
        }
        Json value = Json::parse(settled->json, nullptr, false);
        // An EXPECT is needed here because ASSERT macros work only in functions returning void.
        // The value is returned even after a failure, so the calling test carries on with it.
        EXPECT_TRUE(settled->ok) << name << " failed: " << settled->json;
        return value;
    }
    // The command's failure text; fails the test when the command succeeds.
    std::string failed_call(const std::string& name, Json args) {
        auto settled = call_command(app::launcher_command_table(), name, std::move(args), app);
        if (!settled) {
            ADD_FAILURE() << name << " is not a launcher command";
            return {};
        }
        EXPECT_FALSE(settled->ok) << name << " succeeded: " << settled->json;
        Json value = Json::parse(settled->json, nullptr, false);
        // A failure that is a JSON string is returned without its quotes and escapes, so tests can
        // compare it with plain text. Anything else is returned as raw JSON, which then shows up
        // in the failed comparison.
        return value.is_string() ? value.get<std::string>() : settled->json;
    }
    std::string sign_in(const std::string& username) {
        Json answer = ok_call(
            "login",
            {{"server", server.url()}, {"username", username}, {"password", DEMO_PASSWORD}});
        EXPECT_EQ(answer.value("username", ""), username);
        return answer.value("token", "");
    }
    // Adds the two fields that signed-in commands share. `more` is a copy, so {"gameId": 1}
    // becomes an object with gameId, server and token while the caller's value stays as it was.
    Json as_user(const std::string& token, Json more = Json::object()) {
        more["server"] = server.url();
        more["token"] = token;
        return more;
    }
};

TEST_F(LauncherAgainstDevServer, SignInReadTheViewsAndManageFriends) {
    std::string token = sign_in("demo");
    Json catalog = ok_call("fetch_catalog", as_user(token));
    // The exact count relies on the demo content of a freshly created data folder.
    ASSERT_EQ(catalog.size(), 4u);
    Json library = ok_call("fetch_library", as_user(token));
    Json drift = find_game(library, "Pixel Drift");
    // Indexing a missing key of this non-const object yields null, so an absent build and a null
    // one both stop the test here.
    ASSERT_TRUE(drift["build"].is_object()) << "no linux build offered: " << drift.dump();
    Json profile = ok_call("fetch_profile", as_user(token));
    EXPECT_EQ(profile["role"], "developer");
    EXPECT_TRUE(ok_call("fetch_activity", as_user(token)).is_array());
    EXPECT_EQ(ok_call("list_users", as_user(token)).size(), 4u);
    // Asked without a token, unlike the calls around it.
    EXPECT_EQ(ok_call("newest_version", {{"server", server.url()}})["page"], server.url() + "/");

    std::int64_t tactics = find_game(catalog, "Tiny Tactics")["id"];
    ok_call("add_to_library", as_user(token, {{"gameId", tactics}}));
    // The library is fetched again because the copy read earlier does not show the game just
    // added.
    EXPECT_EQ(find_game(ok_call("fetch_library", as_user(token)), "Tiny Tactics")["how"], "bought");

    Json friends = ok_call("friends", as_user(token));
    // The demo data already holds a request from ada. Adding her therefore answers that request,
    // and the two are friends at once instead of a new request waiting.
    EXPECT_EQ(friends["incoming"][0]["username"], "ada");
    Json added = ok_call("friend_do", as_user(token, {{"what", "add"}, {"who", "ada"}}));
    EXPECT_EQ(added["friends"], true);
    Json mira = ok_call("friend_profile", as_user(token, {{"username", "mira"}}));
    EXPECT_EQ(mira["display_name"], "Mira");
    EXPECT_FALSE(mira["games"].empty());
}

TEST_F(LauncherAgainstDevServer, DownloadInstallAndJoinAFriendsGame) {
    // The demo game shows its environment for no time at all and writes it beside itself.
    ::setenv("TOVREL_DEMO_GAME_SECONDS", "0", 1);
    std::string token = sign_in("demo");
    Json catalog = ok_call("fetch_catalog", as_user(token));
    Json hopper = find_game(catalog, "Star Hopper");
    ok_call("add_to_library", as_user(token, {{"gameId", hopper["id"]}}));
    // The build is taken from the library entry, so the game has to be added first; otherwise
    // find_game fails the test.
    Json build = find_game(ok_call("fetch_library", as_user(token)), "Star Hopper")["build"];
    ASSERT_TRUE(build.is_object());

    // The expected hash and size are the ones the server listed for this build. The result is a
    // JSON string with the path of the archive, which goes to install_game as zipPath.
    Json archive = ok_call("download_build", as_user(token, {{"buildId", build["id"]},
                                                             {"gameName", "Star Hopper"},
                                                             {"version", build["version"]},
                                                             {"platform", build["platform"]},
                                                             {"expectedSha", build["sha256"]},
                                                             {"expectedSize", build["size"]}}));
    ASSERT_TRUE(archive.is_string());
    ok_call("install_game", {{"zipPath", archive}, {"gameName", "Star Hopper"}});
    // "Star Hopper" is installed as "star-hopper", which names both the folder and the program
    // inside it.
    auto game_folder = folder.path() / "launcher-data" / "tovrel" / "games" / "star-hopper";
    ASSERT_TRUE(std::filesystem::exists(game_folder / "star-hopper"));

    ok_call("play_game", as_user(token, {{"gameName", "Star Hopper"},
                                         {"launch", build["launch"]},
                                         {"gameId", hopper["id"]},
                                         {"join", "mira"}}));
    // The watcher reports the exit; the demo game ends at once, so this is quick.
    bool closed = false;
    // play_game returns without waiting for the game, so the recorded events are polled: at most
    // 200 rounds of 50 ms, about 10 seconds.
    for (int i = 0; i < 200 && !closed; ++i) {
        for (const auto& event : app->events()) {
            closed = closed || event.name == "game-closed";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The log is read only after the game has closed, when the game has written its last line.
    ASSERT_TRUE(closed) << "no game-closed event";
    std::ifstream log(game_folder / "last-run.log");
    std::string seen((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    std::string play = "ws" + server.url().substr(4) + "/play";
    EXPECT_NE(seen.find("TOVREL_PLAY=" + play + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("TOVREL_JOIN=1\n"), std::string::npos) << seen;
    // The ticket's value is not known in advance, so the check is that no line has the equals sign
    // followed directly by the line break.
    EXPECT_EQ(seen.find("TOVREL_TICKET=\n"), std::string::npos) << seen;

    // The play report reached the server: an activity entry of kind "play".
    bool reported = false;
    // The report may arrive after the game-closed event, so the server is asked directly for up to
    // about 5 seconds. The empty() test guards activity[0], the only entry looked at.
    for (int i = 0; i < 100 && !reported; ++i) {
        Json activity = server.get_json("/api/profile/activity", token);
        reported = !activity.empty() && activity[0]["kind"] == "play" &&
                   activity[0]["game"] == "Star Hopper";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(reported);
}

TEST_F(LauncherAgainstDevServer, RefusalsReachThePageAsTheLauncherMapsThem) {
    EXPECT_EQ(failed_call("login", {{"server", server.url()},
                                    {"username", "demo"},
                                    {"password", "not the password"}}),
              "Wrong username or password.");
    // mira is signed in with a valid token but is not a developer, so these refusals concern the
    // role and not the sign-in.
    std::string friend_token = sign_in("mira");
    EXPECT_EQ(failed_call("list_users", as_user(friend_token)), "Only a developer may do this.");
    EXPECT_EQ(failed_call("set_price", as_user(friend_token, {{"gameId", 1}, {"kr", 5}})),
              "Only a developer may do this.");

    ok_call("logout", as_user(friend_token));
    // The test still holds the old token after logging out. Sending it again shows that the server
    // itself has ended the sign-in, not just that the launcher forgot it.
    EXPECT_EQ(failed_call("fetch_profile", as_user(friend_token)),
              "401: You are not signed in, or your sign-in has ended.");
    EXPECT_TRUE(failed_call("friends", as_user(friend_token)).starts_with("401"));
}

TEST_F(LauncherAgainstDevServer, TheDeveloperUploadsABuildAndCoverFromTheLauncher) {
    std::string token = sign_in("demo");
    auto build = folder.path() / "build";
    std::filesystem::create_directories(build);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its permissions are set and the folder is uploaded.
    std::ofstream(build / "comet-run") << "#!/bin/sh\n";
    std::filesystem::permissions(build / "comet-run", std::filesystem::perms(0755));
    // In the nested braces, a pair that starts with a string makes an object entry, while the
    // longer list of plain strings makes an array. The command thus receives one key, "args",
    // holding 14 strings.
    Json output = ok_call("run_vantor", {{"args",
                                          {"--file", build.string(), "--game", "Comet Run",
                                           "--version", "1.2.0", "--platform", "linux", "--channel",
                                           "beta", "--server", server.url(), "--token", token}}});
    EXPECT_NE(output.get<std::string>().find("uploaded Comet Run 1.2.0"), std::string::npos);
    Json comet = find_game(ok_call("fetch_catalog", as_user(token)), "Comet Run");
    // Stops the test unless there is exactly one build, so index 0 below is the one just uploaded.
    ASSERT_EQ(comet["builds"].size(), 1u);
    EXPECT_EQ(comet["builds"][0]["channel"], "beta");

    auto cover = folder.path() / "cover.PNG";
    // The eight-byte PNG signature followed by a plain word, so there is no picture to decode.
    // Binary mode writes the line-break bytes in it unchanged.
    std::ofstream(cover, std::ios::binary) << "\x89PNG\r\n\x1a\nimage";
    ok_call("upload_cover", as_user(token, {{"gameId", comet["id"]}, {"path", cover.string()}}));
    // The catalog is read again because `comet` was fetched before the cover existed. The address
    // is used as a path on the server and fetched without a token.
    std::string url = find_game(ok_call("fetch_catalog", as_user(token)), "Comet Run")["cover_url"];
    auto served = server.get(url);
    ASSERT_TRUE(served);
    // The file's extension is in capitals, yet the cover must be served with the ordinary PNG
    // type.
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
}

} // namespace
} // namespace tovrel::testing
