// The account, store, activity and administration commands through the launcher's command
// table against a scripted server on 127.0.0.1: what goes out on the wire and what comes back.
#include "api/friends_login.hpp"
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "exact_files.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "raw_server.hpp"
#include "system_texts.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace tovrel {
namespace {

using testing::call_command;
using testing::ScriptedAnswer;
using testing::TestServer;

constexpr const char* TOKEN = "tok-123";
// What the page gets for the positional answer ["u","r","d","a"]: the four values fill the first
// four fields in order, and the two fields the answer lacks are written as an empty text and 0.
constexpr const char* PROFILE_WRITTEN =
    R"({"username":"u","role":"r","display_name":"d","avatar":"a","created_at":"","play_seconds":0})";

// Looks the command up by name and runs it. A name the table does not hold is recorded as a test
// failure and yields a default settlement, so the caller goes on without touching an empty
// optional.
Settlement run(const std::string& command, Json args) {
    auto settled = call_command(app::launcher_command_table(), command, std::move(args));
    EXPECT_TRUE(settled.has_value()) << command << " is not in the table";
    return settled.value_or(Settlement{});
}

// A settlement's failure text.
std::string failure_of(const Settlement& settled) {
    EXPECT_FALSE(settled.ok) << settled.json;
    // Parsing with exceptions off turns malformed text into a discarded value, which is not a
    // string. The raw settlement text is then returned, so a failing comparison shows what really
    // came back.
    Json text = Json::parse(settled.json, nullptr, false);
    return text.is_string() ? text.get<std::string>() : settled.json;
}

#if defined(_WIN32)
// The library request names the platform the launcher was built for, so the expected target
// differs between builds.
constexpr const char* LIBRARY_TARGET = "/api/library?platform=windows";
#else
constexpr const char* LIBRARY_TARGET = "/api/library?platform=linux";
#endif

struct WireCase {
    const char* command;
    const char* args; // merged over {"server": ..., "token": TOKEN}
    const char* method;
    const char* target;
    // An empty text here means that the scripted server must have recorded no such header.
    const char* token;        // the x-token sent
    const char* content_type; // "" when the request has no body
    const char* body;         // the exact bytes sent
};

TEST(ServerCommands, SendExactlyTheRequestOfEachCommand) {
    // The bodies are compared as exact text, with their keys in ascending order: login takes
    // username and password but sends password first. Argument names change on the way, as gameId
    // to game_id. Values pass through as given: an empty password, a display name with outer
    // blanks, a price of -25 and the smallest 64-bit integer all go out unaltered.
    const WireCase cases[] = {
        {"login", R"({"username":"ann","password":"pw"})", "POST", "/api/login", "",
         "application/json", R"({"password":"pw","username":"ann"})"},
        {"login", R"({"username":"","password":""})", "POST", "/api/login", "", "application/json",
         R"({"password":"","username":""})"},
        {"logout", "{}", "POST", "/api/logout", TOKEN, "application/json", "{}"},
        {"change_password", R"({"old":"o 1","new":"n\"2"})", "POST", "/api/password", TOKEN,
         "application/json", R"({"new":"n\"2","old":"o 1"})"},
        {"newest_version", "{}", "GET", "/api/version", "", "", ""},
        {"fetch_catalog", "{}", "GET", "/api/games", TOKEN, "", ""},
        {"fetch_library", "{}", "GET", LIBRARY_TARGET, TOKEN, "", ""},
        {"fetch_profile", "{}", "GET", "/api/profile", TOKEN, "", ""},
        {"list_users", "{}", "GET", "/api/users", TOKEN, "", ""},
        {"fetch_activity", "{}", "GET", "/api/profile/activity", TOKEN, "", ""},
        {"add_to_library", R"({"gameId":7})", "POST", "/api/library", TOKEN, "application/json",
         R"({"game_id":7})"},
        {"add_to_library", R"({"gameId":-9223372036854775808})", "POST", "/api/library", TOKEN,
         "application/json", R"({"game_id":-9223372036854775808})"},
        {"update_profile", R"({"displayName":"","avatar":""})", "POST", "/api/profile", TOKEN,
         "application/json", R"({"avatar":"","display_name":""})"},
        {"update_profile", R"({"displayName":" Åsa ","avatar":"🎮"})", "POST", "/api/profile", TOKEN,
         "application/json", R"({"avatar":"🎮","display_name":" Åsa "})"},
        {"report_activity", R"({"kind":"anything","gameId":3,"detail":"d"})", "POST",
         "/api/activity", TOKEN, "application/json",
         R"({"detail":"d","game_id":3,"kind":"anything"})"},
        {"create_user", R"({"username":"bo","password":"","role":"x"})", "POST", "/api/users",
         TOKEN, "application/json", R"({"password":"","role":"x","username":"bo"})"},
        {"remove_user", R"({"userId":12})", "POST", "/api/users/12/remove", TOKEN,
         "application/json", "{}"},
        {"remove_user", R"({"userId":-3})", "POST", "/api/users/-3/remove", TOKEN,
         "application/json", "{}"},
        {"reset_password", R"({"userId":4,"password":"new pw"})", "POST", "/api/users/4/password",
         TOKEN, "application/json", R"({"password":"new pw"})"},
        {"set_price", R"({"gameId":9,"kr":0})", "POST", "/api/games/9/price", TOKEN,
         "application/json", R"({"kr":0})"},
        {"set_price", R"({"gameId":9,"kr":-25})", "POST", "/api/games/9/price", TOKEN,
         "application/json", R"({"kr":-25})"},
    };
    // One server serves all the rows and its record of requests keeps growing, which is why the
    // loop counts what was sent before.
    TestServer server;
    // "[]" fits every list and is a value for the others; the profile gets its positional form.
    server.answer_with([](const testing::RecordedRequest& request) {
        // The method has to be checked too: update_profile posts to the same path, and its row
        // expects the plain "[]" back.
        if (request.method == "GET" && request.path == "/api/profile") {
            return ScriptedAnswer{200, R"(["u","r","d","a"])"};
        }
        return ScriptedAnswer{200, "[]"};
    });
    std::size_t sent_before = 0;
    for (const WireCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        Json args = Json::parse(c.args);
        args["server"] = server.url();
        // Every row gets the token, also login and newest_version, whose rows expect it not to
        // appear on the wire.
        args["token"] = TOKEN;
        Settlement settled = run(c.command, args);
        EXPECT_TRUE(settled.ok) << settled.json;
        // The command is made a std::string so that its text is compared and not the address of a
        // literal.
        EXPECT_EQ(settled.json, std::string(c.command) == "fetch_profile" ? PROFILE_WRITTEN : "[]");
        auto requests = server.requests();
        // Exactly one request for each command. In the third row sent_before is 2, so the size
        // must be 3 and the new request is at index 2. The assertion has to stop the test here,
        // since the next step indexes the list.
        ASSERT_EQ(requests.size(), sent_before + 1);
        const auto& sent = requests[sent_before++];
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.target, c.target);
        // The test server drops a header whose value is empty; that case is seen on the raw
        // wire below.
        EXPECT_EQ(sent.has_header("x-token"), *c.token != '\0');
        EXPECT_EQ(sent.header("x-token"), c.token);
        EXPECT_EQ(sent.header("content-type"), c.content_type);
        EXPECT_EQ(sent.body, c.body);
    }
}

// Both commands are given the same arguments, though newest_version needs neither the name nor the
// password; keys a command does not read do no harm.
TEST(ServerCommands, LoginAndVersionSendTheTokenHeaderEmpty) {
    for (const char* command : {"login", "newest_version"}) {
        SCOPED_TRACE(command);
        // The scripted server drops a header with an empty value: this one keeps the bytes.
        testing::RawServer server;
        Settlement settled =
            run(command, Json{{"server", server.url()}, {"username", "u"}, {"password", "p"}});
        EXPECT_TRUE(settled.ok) << settled.json;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1U);
        // Only the head is kept. The cut also takes the line end of the last header, so a token
        // header in last place has no "\r\n" after it; the third form tested below is for that.
        std::string head = requests[0].substr(0, requests[0].find("\r\n\r\n"));
        for (char& c : head) {
            // Header names may come in any case, so the head is lowered before the search. The
            // cast to unsigned char is needed because tolower is undefined for the negative values
            // a plain char can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The leading line break ties the match to the start of a header line, and the line end
        // right after the colon, or after one blank, shows that the value is empty.
        EXPECT_TRUE(head.find("\r\nx-token:\r\n") != std::string::npos ||
                    head.find("\r\nx-token: \r\n") != std::string::npos ||
                    head.ends_with("\r\nx-token:"))
            << head;
    }
}

struct RefusedCase {
    const char* command;
    const char* args; // complete: no server or token is added
    const char* failure;
};

// Each row spoils one argument and leaves the others readable, so the message can be pinned to
// that argument. Numbers are not converted: the text "7" and the fractions 7.5 and 12.5 are
// refused where an i64 is expected, and null is not taken for an empty token.
TEST(ServerCommands, AnArgumentThatCannotBeReadSendsNothing) {
    TestServer server;
    const std::string s = server.url();
    // Builds the argument text around the live server's address. The rest must begin with its own
    // comma: ,"token":null gives {"server":"...","token":null}.
    auto args = [&](const std::string& rest) { return R"({"server":")" + s + "\"" + rest + "}"; };
    const std::string cases[][3] = {
        {"add_to_library", args(R"(,"token":"t","gameId":"7")"),
         "invalid args `gameId` for command `add_to_library`: invalid type: string \"7\", expected "
         "i64"},
        {"add_to_library", args(R"(,"token":"t","gameId":7.5)"),
         "invalid args `gameId` for command `add_to_library`: invalid type: floating point "
         "`7.5`, expected i64"},
        {"set_price", args(R"(,"token":"t","gameId":1,"kr":12.5)"),
         "invalid args `kr` for command `set_price`: invalid type: floating point `12.5`, "
         "expected i64"},
        {"login", args(R"(,"username":"a")"),
         "invalid args `password` for command `login`: command login missing required key "
         "password"},
        {"fetch_catalog", args(R"(,"token":null)"),
         "invalid args `token` for command `fetch_catalog`: invalid type: null, expected a "
         "string"},
        {"report_activity", args(R"(,"token":"t","kind":"k","gameId":1)"),
         "invalid args `detail` for command `report_activity`: command report_activity missing "
         "required key detail"},
        {"upload_cover", args(R"(,"token":"t","gameId":1,"path":5)"),
         "invalid args `path` for command `upload_cover`: invalid type: integer `5`, expected a "
         "string"},
        {"remove_user", R"({"token":"t","userId":1})",
         "invalid args `server` for command `remove_user`: command remove_user missing required "
         "key server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        EXPECT_EQ(failure_of(run(c[0], Json::parse(c[1]))), c[2]);
    }
    // Checked once after all the rows. The address given is that of a running server, so a request
    // sent in spite of a bad argument would have been recorded here.
    EXPECT_TRUE(server.requests().empty());
}

TEST(ServerCommands, LogoutEmptiesTheFriendsLoginFirstButNotOnABadArgument) {
    // The slot is shared by the whole process, so the test fills it itself. The login stored
    // belongs to another server than the one logged out from below, and logging out empties the
    // slot all the same.
    api::FRIENDS_LOGIN.store({"https://a.example", "t"});
    Settlement refused = run("logout", Json{{"server", "http://127.0.0.1:1"}});
    EXPECT_EQ(
        failure_of(refused),
        "invalid args `token` for command `logout`: command logout missing required key token");
    // The token is missing, so the command is refused while its arguments are read, and the slot
    // must still be filled. Emptying it before all the arguments are read would break this.
    EXPECT_TRUE(api::FRIENDS_LOGIN.copy().has_value());

    // Port 1 on the loopback refuses the connection: the request fails, the slot is empty anyway.
    Settlement failed = run("logout", Json{{"server", "http://127.0.0.1:1"}, {"token", "t"}});
    EXPECT_EQ(failure_of(failed),
              "Cannot reach Tovrel. Check your internet; the server may also be off for a while.");
    EXPECT_FALSE(api::FRIENDS_LOGIN.copy().has_value());
}

TEST(ServerCommands, LoginGivesARefusalInTheServersOwnWords) {
    struct Case {
        const char* body;
        const char* failure;
    };
    // Login removes the "401: " mark from the front as often as it stands there, so "401: 401:
    // again" leaves "again" and "401: " leaves nothing. The blank belongs to the mark: "401:no
    // blank" stays whole.
    const Case cases[] = {
        {"wrong password", "wrong password"}, {"", ""}, {"401: 401: again", "again"}, {"401: ", ""},
        {"401:no blank", "401:no blank"},
    };
    TestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.answer("/api/login", ScriptedAnswer{401, c.body, "text/plain"});
        Json args = {{"server", server.url()}, {"username", "u"}, {"password", "p"}};
        EXPECT_EQ(failure_of(run("login", args)), c.failure);
    }
    // Nothing to strip from a transport failure.
    EXPECT_EQ(
        failure_of(run(
            "login", Json{{"server", "http://127.0.0.1:1"}, {"username", "u"}, {"password", "p"}})),
        "Cannot reach Tovrel. Check your internet; the server may also be off for a while.");
}

TEST(ServerCommands, OtherCommandsKeepTheUnauthorizedPrefix) {
    TestServer server;
    // The same refusal for any path, so each command meets it whatever address it asks for.
    server.answer_with([](const testing::RecordedRequest&) {
        return ScriptedAnswer{401, "expired", "text/plain"};
    });
    const char* commands[] = {
        "logout",          "change_password", "newest_version", "fetch_catalog",  "fetch_library",
        "fetch_profile",   "list_users",      "fetch_activity", "add_to_library", "update_profile",
        "report_activity", "create_user",     "remove_user",    "reset_password", "set_price"};
    // One object with the arguments of all the commands listed; each reads its own keys and
    // ignores the rest. The kinds must fit, with integers for gameId, userId and kr, because an
    // unreadable argument would fail before the request and give another text than the 401. A
    // command added to the list needs its keys added here.
    Json args = {{"server", server.url()},
                 {"token", "t"},
                 {"old", "o"},
                 {"new", "n"},
                 {"gameId", 1},
                 {"displayName", "d"},
                 {"avatar", "a"},
                 {"kind", "k"},
                 {"detail", "x"},
                 {"username", "u"},
                 {"password", "p"},
                 {"role", "r"},
                 {"userId", 2},
                 {"kr", 3}};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(failure_of(run(command, args)), "401: expired");
    }
}

struct AnswerCase {
    const char* command;
    // The path without a query: fetch_library asks for /api/library?platform=..., and the answer
    // set for /api/library still serves it.
    const char* path;
    const char* answer;
    bool ok;
    const char* result; // the page's JSON text, or the failure text
};

TEST(ServerCommands, TypedAnswersAreReadAndWrittenAgain) {
    // Record answers are rebuilt in a fixed field order: the game with the unknown key zz loses it
    // and gains an empty description, price 0 and an empty cover address. For activity only the
    // outer list is required, and its entries may be of any kind, though the keys of objects come
    // out sorted. Text that is not JSON gives the bare sentence, while JSON of the wrong shape
    // adds what was found and what was expected.
    const AnswerCase cases[] = {
        {"fetch_catalog", "/api/games", R"([{"zz":1,"builds":[],"name":"Moss","id":1}])", true,
         R"([{"id":1,"name":"Moss","description":"","price_ore":0,"cover_url":"","builds":[]}])"},
        {"fetch_catalog", "/api/games", R"({"games":[]})", false,
         "the server gave an answer this version does not understand: invalid type: map, "
         "expected a sequence"},
        {"fetch_catalog", "/api/games", "not json", false,
         "the server gave an answer this version does not understand"},
        {"list_users", "/api/users", "null", false,
         "the server gave an answer this version does not understand: invalid type: null, "
         "expected a sequence"},
        {"fetch_library", "/api/library", R"([{"id":1,"name":"A","how":"free","added_at":"t"}])",
         true,
         R"([{"id":1,"name":"A","description":"","price_ore":0,"cover_url":"","how":"free",)"
         R"("added_at":"t","build":null}])"},
        {"fetch_profile", "/api/profile",
         R"({"username":"u","role":"r","display_name":"d","avatar":"a"})", true,
         R"({"username":"u","role":"r","display_name":"d","avatar":"a","created_at":"",)"
         R"("play_seconds":0})"},
        {"fetch_profile", "/api/profile",
         R"([{"username":"u","role":"r","display_name":"d","avatar":"a"}])", false,
         "the server gave an answer this version does not understand: invalid type: map, "
         "expected a string"},
        {"fetch_activity", "/api/profile/activity", "[]", true, "[]"},
        {"fetch_activity", "/api/profile/activity",
         R"([{"kind":"play","b":1,"a":2},"text",5,null,[1,[2]]])", true,
         R"([{"a":2,"b":1,"kind":"play"},"text",5,null,[1,[2]]])"},
        {"fetch_activity", "/api/profile/activity", "null", false,
         "the server gave an answer this version does not understand: invalid type: null, "
         "expected a sequence"},
        {"fetch_activity", "/api/profile/activity", R"({"entries":[]})", false,
         "the server gave an answer this version does not understand: invalid type: map, "
         "expected a sequence"},
        {"fetch_activity", "/api/profile/activity", "5", false,
         "the server gave an answer this version does not understand: invalid type: integer "
         "`5`, expected a sequence"},
        // Answers that are not read into records come back as parsed, keys ascending.
        {"newest_version", "/api/version", R"({"page":"p","version":"0.3.0","b":{"y":1,"x":2}})",
         true, R"({"b":{"x":2,"y":1},"page":"p","version":"0.3.0"})"},
        {"newest_version", "/api/version", R"("just text")", true, R"("just text")"},
        {"login", "/api/login", R"({"token":"t","username":"u","role":"player"})", true,
         R"({"role":"player","token":"t","username":"u"})"},
    };
    TestServer server;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.answer);
        // Set anew for each row, since several rows ask the same path for different answers.
        server.answer(c.path, ScriptedAnswer{200, c.answer});
        Json args = {
            {"server", server.url()}, {"token", "t"}, {"username", "u"}, {"password", "p"}};
        Settlement settled = run(c.command, args);
        // This decides how the result is read: on success it is the page's JSON text as it stands,
        // on failure the message without its JSON quotes.
        ASSERT_EQ(settled.ok, c.ok) << settled.json;
        if (c.ok) {
            EXPECT_EQ(settled.json, c.result);
        } else {
            EXPECT_EQ(failure_of(settled), c.result);
        }
    }
}

// Gives each test its own folder and its own server, as googletest builds a new fixture object for
// every test. Request counts therefore start at 0 in each one.
class CoverUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("tovrel-cover-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        // The path carries the game id 5 that upload passes; the two must change together.
        server_.answer("/api/games/5/cover", ScriptedAnswer{200, R"({"cover_url":"/c/5"})"});
    }
    // "cover." among the files: the C run time of Windows would never find it to remove it.
    void TearDown() override { testing::remove_exact(folder_); }

    // Under exactly this name, on Windows too (where the C run time would drop a final dot).
    std::string write_file(const std::string& name, const std::string& bytes) {
        auto path = folder_ / platform::utf8_path(name);
        EXPECT_TRUE(testing::write_exact(path, bytes)) << name;
        // Returns the path as text, in the form the command takes it as an argument.
        return platform::path_text(path);
    }
    // An empty server means the fixture's own; the tests on order pass addresses that are refused
    // or cannot be reached.
    Settlement upload(const std::string& path, const std::string& server = "") {
        return run("upload_cover", Json{{"server", server.empty() ? server_.url() : server},
                                        {"token", "cover-token"},
                                        {"gameId", 5},
                                        {"path", path}});
    }

    std::filesystem::path folder_;
    TestServer server_;
};

TEST_F(CoverUpload, TheExtensionAloneChoosesTheContentType) {
    struct Case {
        const char* name;
        const char* content_type; // "" when refused
    };
    // What counts is the part after the last dot, with ASCII case ignored: x.tar.png is a png,
    // cover.png.bak is not. A name that only starts with a dot, as .png, has no extension, and
    // cover. has an empty one; both are refused.
    const Case cases[] = {
        {"cover.png", "image/png"},
        {"COVER.PNG", "image/png"},
        {"a.Jpeg", "image/jpeg"},
        {"a.jpg", "image/jpeg"},
        {"b.WebP", "image/webp"},
        {"x.tar.png", "image/png"},
        {"cover.gif", ""},
        {"cover.png.bak", ""},
        {"cover", ""},
        {".png", ""},
        {"cover.", ""},
        {"cover.pn g", ""},
        // The Kelvin sign lower-cases to k in Unicode, not in ASCII: still not an image type.
        {"cover.\xE2\x84\xAA", ""},
    };
    // Counts the accepted files only, so that after a refusal the server's total can be checked to
    // have stayed the same.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text bytes under an image name go out as they are: the content is never examined.
        std::string bytes = std::string("plain text\0\xff", 12) + c.name;
        // The length 12 covers the ten letters and blank of the text, the NUL and the byte 0xff;
        // without it the literal would end at the NUL. The file's name at the end makes each body
        // different, so one left from an earlier row could not pass.
        Settlement settled = upload(write_file(c.name, bytes));
        if (*c.content_type == '\0') {
            EXPECT_EQ(failure_of(settled), "cover must be a png, jpg or webp image");
            EXPECT_EQ(server_.requests().size(), sent);
            continue;
        }
        ASSERT_TRUE(settled.ok) << settled.json;
        EXPECT_EQ(settled.json, R"({"cover_url":"/c/5"})");
        auto requests = server_.requests();
        // The count goes up inside the assertion, before the comparison: the first accepted file
        // expects 1 request, the second 2.
        ASSERT_EQ(requests.size(), ++sent);
        const auto& request = requests.back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/games/5/cover");
        EXPECT_EQ(request.header("content-type"), c.content_type);
        EXPECT_EQ(request.header("x-token"), "cover-token");
        EXPECT_EQ(request.body, bytes);
    }
}

// A file of no bytes is no failure: the request still goes out, with the content type its name
// gives.
TEST_F(CoverUpload, AnEmptyFileIsAnEmptyBody) {
    Settlement settled = upload(write_file("empty.webp", ""));
    ASSERT_TRUE(settled.ok) << settled.json;
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("content-type"), "image/webp");
}

TEST_F(CoverUpload, FailuresComeInTheOrderOfTheSteps) {
    // This path is wrong in three ways, as the file is missing, gif is not accepted and the
    // address used with it is ftp. Only the failure of the first step may be reported.
    std::string missing = (folder_ / "missing.gif").string();
    std::string in_missing_folder = (folder_ / "nope" / "missing.png").string();
    // The closing slash makes the path name the folder itself, which exists but cannot be read as
    // a file.
    std::string as_folder = folder_.string() + "/";
    // The file a.png exists, so a path cut off at the NUL would be read without complaint; the
    // whole path has to be refused instead. The length 5 keeps the NUL in front of .png.
    std::string with_nul = write_file("a.png", "x") + std::string("\0.png", 5);
    // Each system's own text and number: on Windows its error code, never the C run time's
    // (which would say 2 for a missing folder and 13 for a folder, where Windows says 3 and 5).
#if defined(_WIN32)
    const std::string missing_file = testing::windows_os_error(testing::WINDOWS_FILE_NOT_FOUND);
    const std::string missing_folder = testing::windows_os_error(testing::WINDOWS_PATH_NOT_FOUND);
    const std::string a_folder = testing::windows_os_error(testing::WINDOWS_ACCESS_DENIED);
    const std::string bad_name = testing::windows_os_error(testing::WINDOWS_INVALID_NAME);
#else
    const std::string missing_file = "No such file or directory (os error 2)";
    // Linux gives the same error whether the file or a folder on the way to it is missing; Windows
    // tells the two apart.
    const std::string missing_folder = missing_file;
    const std::string a_folder = "Is a directory (os error 21)";
    const std::string bad_name = "Invalid argument (os error 22)";
#endif
    // The file is read before its name or the address is looked at.
    EXPECT_EQ(failure_of(upload(missing, "ftp://nowhere")),
              "could not read " + missing + ": " + missing_file);
    EXPECT_EQ(failure_of(upload(in_missing_folder)),
              "could not read " + in_missing_folder + ": " + missing_folder);
    EXPECT_EQ(failure_of(upload(as_folder)), "could not read " + as_folder + ": " + a_folder);
    EXPECT_EQ(failure_of(upload(with_nul)), "could not read " + with_nul + ": " + bad_name);
    // The name is judged before the address.
    EXPECT_EQ(failure_of(upload(write_file("c.gif", "x"), "ftp://nowhere")),
              "cover must be a png, jpg or webp image");
    // The extension is accepted here, so the check of the address is the first to fail; in the
    // next case both pass and the connection itself fails.
    EXPECT_EQ(failure_of(upload(write_file("c.webp", "x"), "http://example.com")),
              "the server address must start with https://");
    EXPECT_EQ(failure_of(upload(write_file("d.png", "x"), "http://127.0.0.1:1")),
              "Cannot reach Tovrel. Check your internet; the server may also be off for a while.");
    // Three of the unreadable paths were tried with this server's own address, so an upload begun
    // before the file was read would show up here.
    EXPECT_TRUE(server_.requests().empty());
}

// The 401 keeps its number in front, as for the commands other than login, while the 413 gives the
// server's words alone. The second answer replaces the first for the same path.
TEST_F(CoverUpload, TheServersRefusalIsMappedLikeAnyAnswer) {
    server_.answer("/api/games/5/cover", ScriptedAnswer{401, "not yours", "text/plain"});
    EXPECT_EQ(failure_of(upload(write_file("c.png", "x"))), "401: not yours");
    server_.answer("/api/games/5/cover", ScriptedAnswer{413, "too big", "text/plain"});
    EXPECT_EQ(failure_of(upload(write_file("c.png", "x"))), "too big");
}

} // namespace
} // namespace tovrel
