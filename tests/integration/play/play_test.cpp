// Starting games with small real games (shell scripts that write down their environment and
// working folder), the start-file rules, the executable search, and the watcher's reports.
#include "api/friends_login.hpp"
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "child_program.hpp"
#include "core/game_lists.hpp"
#include "games/play.hpp"
#include "games/watcher.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "recording_app.hpp"
#include "test_paths.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "inheritable_event.hpp"
#include "zip_builder.hpp" // read_bytes
#endif

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace tovrel::games {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordingAppHandle;
using testing::ScriptedAnswer;
using testing::TestServer;

// The expected request bodies below spell this id out as 5, so the two have to change together.
constexpr std::int64_t GAME_ID = 5;

// Replaces a file that is already there. The temporary stream closes at the end of its statement,
// so the content can be read by others once this returns.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// Runs play_game against a scripted server and an app that records events. The login and the lists
// of running games are global to the process, so a test that starts a game waits for its
// "game-closed" before it ends; otherwise its watcher could still change them during the next
// test.
class PlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        api::FRIENDS_LOGIN.clear();
        root_ = testing::make_temp_folder("tovrel-play");
        app_ = std::make_shared<RecordingAppHandle>(root_ / "appdata");
        game_folder_ = root_ / "appdata" / "tovrel" / "games" / "my-game";
        fs::create_directories(game_folder_);
        // Answers for an ordinary start and close; tests about tickets replace the first one.
        server_.answer("/api/ticket", {200, R"({"ticket":"T-1"})"});
        server_.answer("/api/playtime", {200, "{}"});
        server_.answer("/api/activity", {200, "{}"});
        server_.answer("/api/presence", {200, R"({"friends":[]})"});
    }
    void TearDown() override {
        api::FRIENDS_LOGIN.clear();
        // With an error code, a folder that cannot be removed does not make the teardown throw.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A game (the test child program) that writes its working folder and the play variables it
    // was given to a file of its own and exits; left without execute permission, as a build
    // packed on Windows is. `steps` come first.
    fs::path game(const fs::path& relative, const std::string& steps = "") {
        // The counter gives report-0, report-1 and so on, so two games of one test never share a
        // report.
        auto report = root_ / ("report-" + std::to_string(games_++));
        // The system's own separators make this path equal, as text, to the one play_game answers
        // with.
        const auto exe = (game_folder_ / relative).make_preferred();
        testing::place_child(exe, steps + "\nreport " + platform::path_text(report));
        // Replaces all permission bits, so a start can succeed only if play_game makes the file
        // executable itself.
        fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write);
        reports_[exe] = report;
        return exe;
    }

    // What the game at `exe` wrote: PWD and each TOVREL_ variable that was set.
    std::map<std::string, std::string> report_of(const fs::path& exe) {
        // Throws for a path that game() did not return. Call it once the game has closed, or the
        // report may be incomplete.
        std::ifstream in(reports_.at(exe));
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(in, line);) {
            // Splits at the first "=", so a value may contain more of them: "PWD=/a=b" gives
            // "/a=b".
            auto equals = line.find('=');
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }

    // Goes through the launcher's command table, as a real call does, rather than calling the
    // function directly. An empty `launch` asks for the default executable, an empty `join` is a
    // plain start, and an empty `server` means the test server.
    Settlement play(const Json& launch, const std::string& join = "", std::string server = "") {
        Json args = {{"gameName", "my-game"},
                     {"launch", launch},
                     {"server", server.empty() ? server_.url() : server},
                     {"token", "tok"},
                     {"gameId", GAME_ID},
                     {"join", join}};
        auto settled =
            testing::call_command(app::launcher_command_table(), "play_game", args, app_);
        EXPECT_TRUE(settled);
        // A command that never settled has already failed the expectation; the default value lets
        // the test go on without reading an empty optional.
        return settled.value_or(Settlement{});
    }

    // Waits for the watcher of every started game to have emitted "game-closed".
    void wait_for_closed(std::size_t count) {
        auto closed = [&] {
            std::size_t seen = 0;
            for (const auto& event : app_->events()) {
                seen += event.name == "game-closed" ? 1 : 0;
            }
            return seen;
        };
        // Each round waits up to 20 ms for one more event than there is now, so 1000 rounds give
        // up after about 20 s.
        for (int i = 0; i < 1000 && closed() < count; ++i) {
            app_->wait_for_events(app_->events().size() + 1, 20ms);
        }
        // Exact on purpose: a game reported closed twice fails here too. `count` is the total
        // since app_ was made, not the number of new events.
        ASSERT_EQ(closed(), count);
    }

    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& event : app_->events()) {
            names.push_back(event.name);
        }
        return names;
    }

    fs::path root_;
    fs::path game_folder_;
    std::shared_ptr<RecordingAppHandle> app_;
    TestServer server_;
    // From the path game() returned to the file that game writes.
    std::map<fs::path, fs::path> reports_;
    int games_ = 0;
};

TEST_F(PlayTest, AJoinedGameGetsThePlayVariablesAndIsReportedWhenItEnds) {
    auto exe = game("bin/game");
    // The login for the friends refresh that follows the close, whose request and event are
    // expected last.
    api::FRIENDS_LOGIN.store({server_.url(), "tok"});

    // The backslash form has to find the file made as "bin/game".
    auto settled = play("bin\\game", "anna");
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled.json, Json(exe.string()).dump());
    wait_for_closed(1);
    // "friends" comes after "game-closed", so waiting for the close alone could read the events
    // and requests too early.
    ASSERT_TRUE(app_->wait_for_events(3, 10s));

    auto report = report_of(exe);
    EXPECT_EQ(report["PWD"], game_folder_.string());
    auto port = std::to_string(server_.port());
    EXPECT_EQ(report["TOVREL_PLAY"], "ws://127.0.0.1:" + port + "/play");
    EXPECT_EQ(report["TOVREL_TICKET"], "T-1");
    // A flag, not the friend's name: "anna" goes to the server in the ticket request.
    EXPECT_EQ(report["TOVREL_JOIN"], "1");

    // The ticket, both reports in order, then the refresh after "game-closed".
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[0].path, "/api/ticket");
    // Bodies are compared as text, so the order of the keys counts as well.
    EXPECT_EQ(requests[0].body, R"({"game_id":5,"join":"anna"})");
    EXPECT_EQ(requests[1].path, "/api/playtime");
    // The game ends in under a second, and whole seconds make that 0 here and "0s" in the
    // activity.
    EXPECT_EQ(requests[1].body, R"({"game_id":5,"seconds":0})");
    EXPECT_EQ(requests[2].path, "/api/activity");
    EXPECT_EQ(requests[2].body, R"({"detail":"0s","game_id":5,"kind":"play"})");
    EXPECT_EQ(requests[3].path, "/api/presence");
    // By the time of the refresh the game has ended, so 0 is sent in place of its id.
    EXPECT_EQ(requests[3].body, R"({"playing":0})");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("x-token"), "tok");
    }

    auto events = app_->events();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].name, "launching");
    EXPECT_EQ(events[0].payload, Json({{"exe", exe.string()}}));
    EXPECT_EQ(events[1].name, "game-closed");
    EXPECT_EQ(events[1].payload, Json({{"game_id", GAME_ID}}));
    EXPECT_EQ(events[2].name, "friends");
    EXPECT_TRUE(RUNNING_GAMES.copy().empty());
    EXPECT_TRUE(PLAYING_IDS.copy().empty());
}

// A variable of the launcher's own with a play variable's name is replaced, not given twice
// (on Windows, whatever the case of its name), and on Windows the game's environment block is
// sorted by name without regard to case, the order the system keeps and searches it in.
TEST_F(PlayTest, ThePlayVariablesReplaceTheLaunchersOwnOfTheSameName) {
#if defined(_WIN32)
    // Spelled in another case because Windows treats both spellings as one variable; a replacement
    // that compared exact case would leave two.
    const char* own_name = "tovrel_Ticket";
    _putenv_s(own_name, "stale");
#else
    const char* own_name = "TOVREL_TICKET";
    setenv(own_name, "stale", 1);
#endif
    const auto listed = root_ / "environment";
    game(testing::executable_name("my-game"), "environment " + platform::path_text(listed));
    auto settled = play(testing::executable_name("my-game"), "anna");
#if defined(_WIN32)
    // An empty value removes the variable on Windows. This comes before the ASSERT, so a failed
    // start cannot leave the stale ticket to later tests; the game already has its own copy of the
    // environment.
    _putenv_s(own_name, "");
#else
    unsetenv(own_name);
#endif
    ASSERT_TRUE(settled.ok) << settled.json;
    wait_for_closed(1);

    auto upper = [](std::string text) {
        for (char& c : text) {
            // toupper is undefined for negative values, which a plain char can hold for bytes
            // above 127.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    };
    std::vector<std::string> names;
    std::vector<std::string> tickets;
    std::ifstream in(listed);
    // The search for "=" starts at index 1, so "=C:=C:\games" gives the name "=C:" and not an
    // empty one.
    for (std::string line; std::getline(in, line);) {
        // Windows keeps each drive's current folder under a name that starts with "=".
        const auto name = line.substr(0, line.find('=', 1));
        names.push_back(name);
        if (upper(name) == "TOVREL_TICKET") {
            tickets.push_back(line);
        }
    }
    // Comparing the whole list checks the value, the spelling of the name and that there is just
    // one.
    EXPECT_EQ(tickets, std::vector<std::string>{"TOVREL_TICKET=T-1"});
#if defined(_WIN32)
    // Wine sets its own variables in every program it starts, after the block it was given:
    // those come last whatever the order asked for.
    std::erase_if(names, [&](const std::string& name) {
        return upper(name).starts_with("WINE") || upper(name) == "SYSTEMDRIVE" ||
               upper(name) == "SYSTEMROOT";
    });
    ASSERT_FALSE(names.empty());
    // Comparing neighbours is enough: if no pair is out of order, the whole list is sorted.
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_LE(upper(names[i - 1]), upper(names[i])) << names[i - 1] << " before " << names[i];
    }
#endif
}

TEST_F(PlayTest, ATicketAnswerWithoutATextTicketGivesAnEmptyTicket) {
    auto exe = game(testing::executable_name("my-game"));
    // One ticket is a number and the other answer is not an object. Neither is an error: the game
    // starts with the variable set but empty.
    for (const char* answer : {R"({"ticket":5})", R"(["T-1"])"}) {
        server_.answer("/api/ticket", {200, answer});
        auto settled = play("");
        ASSERT_TRUE(settled.ok) << settled.json;
        wait_for_closed(1);
        auto report = report_of(exe);
        // Counted before the lookup, since operator[] would add a missing name and hide the
        // difference between unset and empty.
        EXPECT_EQ(report.count("TOVREL_TICKET"), 1U) << answer;
        EXPECT_EQ(report["TOVREL_TICKET"], "") << answer;
        EXPECT_EQ(report["TOVREL_JOIN"], "") << answer;
        // Without this, the second round could pass on the first round's report.
        fs::remove(reports_.at(exe));
        // A new app starts with no events, so wait_for_closed(1) counts from zero again.
        app_ = std::make_shared<RecordingAppHandle>(root_ / "appdata");
    }
}

TEST_F(PlayTest, AFailedTicketStopsAJoinButNotAPlainStart) {
    auto exe = game(testing::executable_name("my-game"));
    server_.answer("/api/ticket", {403, "no ticket for you"});

    auto joined = play("", "anna");
    EXPECT_FALSE(joined.ok);
    // The server's own text reaches the caller as a JSON string.
    EXPECT_EQ(joined.json, R"("no ticket for you")");
    // A join needs its ticket, so the refusal comes before "launching" is emitted and before the
    // game runs.
    EXPECT_TRUE(app_->events().empty());
    EXPECT_FALSE(fs::exists(reports_.at(exe)));

    auto plain = play("");
    ASSERT_TRUE(plain.ok) << plain.json;
    wait_for_closed(1);
    auto report = report_of(exe);
    EXPECT_EQ(report["PWD"], game_folder_.string());
    // With no ticket at all, the three variables are left unset rather than set to empty text.
    EXPECT_EQ(report.count("TOVREL_PLAY") + report.count("TOVREL_TICKET") +
                  report.count("TOVREL_JOIN"),
              0U);
}

TEST_F(PlayTest, AnUnreachableServerStillStartsTheGameAndClosesIt) {
    auto exe = game(testing::executable_name("my-game"));
    // Nothing listens on port 9 of this PC.
    auto settled = play("", "", "http://127.0.0.1:9");
    ASSERT_TRUE(settled.ok) << settled.json;
    wait_for_closed(1);
    // Neither the ticket nor the play reports can be sent, yet the close is still announced.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"launching", "game-closed"}));
}

TEST_F(PlayTest, AGameThatIsNotInstalledSendsNothing) {
    fs::remove_all(game_folder_);
    auto missing = play("");
    EXPECT_EQ(missing.json, R"("my-game is not installed on this PC")");
    // The same path now exists as a file, so a check for mere existence would accept it.
    write_file(game_folder_, "a file, not a folder");
    auto file = play("");
    EXPECT_EQ(file.json, R"("my-game is not installed on this PC")");
    // The folder is checked before the ticket is asked for, so even that request is not sent.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PlayTest, AFolderReachedThroughALinkCountsAsInstalled) {
    TOVREL_SKIP_WITHOUT_LINKS();
    auto real = root_ / "real-game";
    fs::create_directories(real);
    fs::remove_all(game_folder_);
    fs::create_directory_symlink(real, game_folder_);
    // The child has no steps, so it ends at once; that it started and closed is all this test
    // needs.
    testing::place_child(real / testing::executable_name("my-game"), "");
    auto settled = play("");
    ASSERT_TRUE(settled.ok) << settled.json;
    wait_for_closed(1);
}

TEST_F(PlayTest, ARelativeDataFolderStillStartsTheGameInItsFolder) {
    auto exe = game(testing::executable_name("my-game"));
    auto previous = fs::current_path();
    // The working folder belongs to the whole process, so it is put back straight after the call,
    // ahead of any ASSERT that could leave the test.
    fs::current_path(root_);
    app_ = std::make_shared<RecordingAppHandle>(fs::path("appdata"));
    auto settled = play(nullptr);
    fs::current_path(previous);
    ASSERT_TRUE(settled.ok) << settled.json;
    wait_for_closed(1);
    // The game starts inside its own folder, where a path still relative to root_ would no longer
    // lead to the executable.
    EXPECT_EQ(report_of(exe)["PWD"], game_folder_.string());
}

TEST_F(PlayTest, AFileTheSystemCannotRunIsAnnouncedThenRefused) {
    write_file(game_folder_ / "data.bin", "not a program");
    auto settled = play("data.bin");
    EXPECT_FALSE(settled.ok);
#if defined(_WIN32)
    EXPECT_EQ(settled.json, Json("failed to launch: " + testing::not_a_program_text()).dump());
#else
    EXPECT_EQ(settled.json, R"("failed to launch: Exec format error")");
#endif
    // "launching" is emitted before the system is asked to start the file, and no "game-closed"
    // follows a start that failed.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"launching"}));
    EXPECT_TRUE(RUNNING_GAMES.copy().empty());
    EXPECT_TRUE(PLAYING_IDS.copy().empty());
}

#if defined(_WIN32)
// A game gets its three standard handles and nothing else of the launcher's, not even a handle
// that was created inheritable.
TEST_F(PlayTest, AGameInheritsNoHandleOfTheLaunchers) {
    testing::InheritableEvent event;
    // If the handle were not inheritable, the test would pass without showing anything.
    ASSERT_TRUE(event.inheritable());
    const auto answer = root_ / "signalled";
    // The child gets the handle's number as text and tries to signal it. Both its answer and the
    // event's state are checked below.
    game(testing::executable_name("my-game"),
         "signal " + event.number() + " " + platform::path_text(answer));
    auto settled = play("");
    ASSERT_TRUE(settled.ok) << settled.json;
    wait_for_closed(1);
    EXPECT_EQ(testing::read_bytes(answer), testing::NOT_SET_NO_HANDLE);
    EXPECT_FALSE(event.is_set());
}
#endif

TEST_F(PlayTest, ATicketTheEnvironmentCannotHoldWholeStartsNothing) {
    auto exe = game(testing::executable_name("my-game"));
    // In the raw string the escape reaches the JSON parser, which turns it into a real NUL.
    // Environment text ends at a NUL, so the game would see just "T-1"; the start is refused
    // instead, even without a join.
    server_.answer("/api/ticket", {200, R"({"ticket":"T-1\u0000rest"})"});
    auto settled = play("");
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, Json("failed to launch: " + testing::invalid_argument_text()).dump());
    EXPECT_EQ(event_names(), (std::vector<std::string>{"launching"}));
    EXPECT_FALSE(fs::exists(reports_.at(exe)));
    EXPECT_TRUE(RUNNING_GAMES.copy().empty());
}

TEST_F(PlayTest, TwoStartsOfOneGameAreTwoProcessesWithTwoEntriesEach) {
    // Each "go" file lets exactly one of the running copies end.
    auto go = root_ / "go";
    // Each copy waits for the file and removes it, so one file is used up by one copy.
    game(testing::executable_name("my-game"), "wait-remove " + platform::path_text(go));
    ASSERT_TRUE(play("").ok);
    ASSERT_TRUE(play("").ok);
    // The lists keep duplicates: one entry per process, not per game.
    EXPECT_EQ(RUNNING_GAMES.copy(), (std::vector<std::string>{"my-game", "my-game"}));
    EXPECT_EQ(PLAYING_IDS.copy(), (std::vector<std::int64_t>{GAME_ID, GAME_ID}));

    write_file(go, "");
    // The first file is gone by now, so writing it again below releases the second copy.
    wait_for_closed(1);
    // A close takes out one matching entry and leaves the equal one of the copy that still runs.
    EXPECT_EQ(RUNNING_GAMES.copy(), (std::vector<std::string>{"my-game"}));
    EXPECT_EQ(PLAYING_IDS.copy(), (std::vector<std::int64_t>{GAME_ID}));

    write_file(go, "");
    wait_for_closed(2);
    EXPECT_TRUE(RUNNING_GAMES.copy().empty());
    EXPECT_TRUE(PLAYING_IDS.copy().empty());
}

struct StartFileCase {
    const char* launch;
    const char* failure; // empty: names bin/game
};

TEST_F(PlayTest, StartFilesAreJudgedTheSameOnEverySystem) {
    write_file(game_folder_ / "bin" / "game", "");
    fs::create_directories(game_folder_ / "folder");
    // Both slashes separate parts on every system; doubled slashes, an inner "." and a trailing
    // slash are dropped. A leading ".", any "..", a root or a drive letter is refused, even
    // "bin/../game", which would stay inside the folder. A folder gives the same message as a
    // missing file.
    const StartFileCase cases[] = {
        {"bin/game", ""},
        {"bin\\game", ""},
        {"bin//game", ""},
        {"bin/./game", ""},
        {"bin/game/", ""},
        {"./game", "bad start file in the catalog: ./game"},
        {"../game", "bad start file in the catalog: ../game"},
        {"bin/../game", "bad start file in the catalog: bin/../game"},
        {"/game", "bad start file in the catalog: /game"},
        {"\\game", "bad start file in the catalog: \\game"},
        {"D:game", "bad start file in the catalog: D:game"},
        {"//host/share/game", "bad start file in the catalog: //host/share/game"},
        {"folder", "the build has no folder"},
        {"bin/missing", "the build has no bin/missing"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_start_file(game_folder_, c.launch);
        // An empty failure text marks a case that has to resolve.
        if (*c.failure == '\0') {
            EXPECT_EQ(resolved, game_folder_ / "bin" / "game") << c.launch;
        } else {
            EXPECT_EQ(resolved, Result<fs::path>(fail(c.failure))) << c.launch;
        }
    }
    // The length 10 covers the 8 characters of "bin/game", the NUL and the "x". Without it the
    // text would end at the NUL and be accepted as "bin/game".
    auto with_nul = resolve_start_file(game_folder_, std::string_view("bin/game\0x", 10));
    EXPECT_FALSE(with_nul);
}

TEST_F(PlayTest, TheDefaultExecutableIsFoundDirectlyThenByTheSearch) {
    // A folder named like the executable is entered, never taken.
    const auto wanted = testing::executable_name("my-game");
    const auto other_case = testing::executable_name("My-Game");
    // The direct path exists but is a folder, so the search has to go on and match "My-Game"
    // without regard to case.
    fs::create_directories(game_folder_ / wanted);
    write_file(game_folder_ / "Bin" / other_case, "");
    EXPECT_EQ(find_default_executable(game_folder_, "my-game"), game_folder_ / "Bin" / other_case);
    write_file(game_folder_ / wanted / "readme", "");
    // The name matches apart from its extension, which is not enough to be taken.
    write_file(game_folder_ / "MY-GAME.txt", "");
    EXPECT_EQ(find_default_executable(game_folder_, "my-game"), game_folder_ / "Bin" / other_case);

    fs::remove_all(game_folder_ / wanted);
    // Now a file is at the direct path, and it wins over the match in "Bin".
    write_file(game_folder_ / wanted, "");
    EXPECT_EQ(find_default_executable(game_folder_, "my-game"), game_folder_ / wanted);
}

TEST_F(PlayTest, OfTwoSubfoldersTheOneListedLaterIsSearchedFirst) {
    const auto wanted = testing::executable_name("my-game");
    write_file(game_folder_ / "a" / wanted, "");
    write_file(game_folder_ / "b" / "deeper" / wanted, "");
    // The order of a directory listing is up to the system, so the test reads it first and expects
    // whichever folder came second.
    std::vector<fs::path> listed;
    for (const auto& entry : fs::directory_iterator(game_folder_)) {
        listed.push_back(entry.path());
    }
    ASSERT_EQ(listed.size(), 2U);
    // If "b" is listed later, its deeper file wins over the shallower one in "a": the order of the
    // folders decides, not the depth.
    auto later = listed[1].filename() == "a" ? game_folder_ / "a" / wanted
                                             : game_folder_ / "b" / "deeper" / wanted;
    EXPECT_EQ(find_default_executable(game_folder_, "my-game"), later);
}

TEST_F(PlayTest, ASearchWithoutAMatchNamesTheFolderQuoted) {
    TOVREL_SKIP_WITHOUT_LINKS();
    auto odd = root_ / "odd \"name\"\\\t";
    fs::create_directories(odd / "loop");
    // A link back into the tree is listed once, not forever.
    fs::create_directory_symlink(odd, odd / "loop" / "back");
    auto found = find_default_executable(odd, "my-game");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "no executable named my-game found in \"" + root_.string() +
                                 "/odd \\\"name\\\"\\\\\\t\"");
}

TEST(QuotedPath, WritesWhatDoesNotPrintAsEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/games/plain", "\"/games/plain\""},
        {"/g/caf\xC3\xA9", "\"/g/caf\xC3\xA9\""},
        {std::string("a\0b\r\n", 5), "\"a\\0b\\r\\n\""},
        {"a\x7F"
         "b\xC2\xA0"
         "c",
         "\"a\\u{7f}b\\u{a0}c\""},
        {"\xFF", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& [path, quoted] : cases) {
        EXPECT_EQ(quoted_path(platform::utf8_path(path)), quoted);
    }
}

TEST(PlayDetail, WholeSecondsMinutesAndHours) {
    // Smaller units are cut off, not rounded: 3599 s is 59 whole minutes, and 3661 s loses its
    // last second. From an hour on the minutes are written even when 0, and hours do not turn into
    // days: 90000 / 3600 = 25.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0s"},       {59, "59s"},     {60, "1m"},        {3599, "59m"},
        {3600, "1h 0m"}, {3661, "1h 1m"}, {90000, "25h 0m"},
    };
    for (const auto& [seconds, detail] : cases) {
        EXPECT_EQ(play_detail(seconds), detail) << seconds;
    }
}

TEST(PlayAddress, TheFirstHttpBecomesWs) {
    // Replacing just the first "http" keeps the "s", so "https" becomes "wss", and leaves the
    // "/http" at the end of the path alone.
    EXPECT_EQ(play_address("https://play.example/http"), "wss://play.example/http");
    EXPECT_EQ(play_address("http://localhost:8080"), "ws://localhost:8080");
}

} // namespace
} // namespace tovrel::games
