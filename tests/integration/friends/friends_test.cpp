// Friends commands, the presence request and the background refresh against a scripted server.
#include "api/friends.hpp"
#include "api/friends_login.hpp"
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "core/game_lists.hpp"
#include "net/server_connection.hpp"
#include "recording_app.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tovrel::api {
namespace {

using testing::RecordingAppHandle;
using testing::ScriptedAnswer;
using testing::TestServer;

// FRIENDS_LOGIN is shared by the whole process. It is cleared before and after each test, so that
// no stored login reaches the next one.
class FriendsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FRIENDS_LOGIN.clear();
        // The default answer for presence; tests that need a failure script the same path again.
        server_.answer("/api/presence", {200, R"({"friends":[{"username":"anna"}]})"});
    }
    void TearDown() override { FRIENDS_LOGIN.clear(); }

    Settlement call(const std::string& name, Json args) {
        auto settled = testing::call_command(app::launcher_command_table(), name, std::move(args));
        EXPECT_TRUE(settled.has_value()) << name;
        return settled.value_or(Settlement{});
    }

    // Calling back() on an empty list is undefined, so a missing request is reported as a failure
    // and an empty record is returned.
    testing::RecordedRequest last_request() const {
        auto requests = server_.requests();
        if (requests.empty()) {
            ADD_FAILURE() << "no request reached the server";
            return {};
        }
        return requests.back();
    }

    // Turns the stored login into a plain pair, which can be compared directly with std::pair or
    // std::nullopt.
    static std::optional<std::pair<std::string, std::string>> slot() {
        auto login = FRIENDS_LOGIN.copy();
        if (!login) {
            return std::nullopt;
        }
        return std::pair(login->server, login->token);
    }

    TestServer server_;
};

TEST_F(FriendsTest, PresenceCarriesTheLastStartedGameStillRunning) {
    // Sends one presence request, checks everything that stays the same and returns the body, the
    // only part that varies.
    auto playing_sent = [&] {
        auto settled = call("friends", {{"server", server_.url()}, {"token", "tok"}});
        EXPECT_TRUE(settled.ok) << settled.json;
        EXPECT_EQ(settled.json, R"({"friends":[{"username":"anna"}]})");
        auto request = last_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/presence");
        EXPECT_EQ(request.header("x-token"), "tok");
        return request.body;
    };
    EXPECT_EQ(playing_sent(), R"({"playing":0})");
    // Ids are appended in the order the games start, and the last one still in the list is sent.
    // With 7 and 9 running that is 9; once 9 is removed it is 7 again.
    PLAYING_IDS.append(7);
    PLAYING_IDS.append(9);
    EXPECT_EQ(playing_sent(), R"({"playing":9})");
    PLAYING_IDS.remove_first(9);
    EXPECT_EQ(playing_sent(), R"({"playing":7})");
    // The list outlives this test, and the refresh test below expects "playing":0, so it has to be
    // left empty.
    PLAYING_IDS.remove_first(7);
}

TEST_F(FriendsTest, TheSlotHoldsTheLastPairGivenWhateverTheOutcome) {
    // The pair is stored before the address is checked, and exactly as given: the refused address
    // keeps its blanks.
    auto refused = call("friends", {{"server", " ftp://x "}, {"token", "t1"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"("the server address must start with https://")");
    EXPECT_EQ(slot(), std::pair(std::string(" ftp://x "), std::string("t1")));

    call("friends", {{"server", server_.url()}, {"token", "t2"}});
    EXPECT_EQ(slot(), std::pair(server_.url(), std::string("t2")));

    // An argument that cannot be read leaves the slot as it was.
    auto unread = call("friends", {{"server", "https://other.example"}});
    EXPECT_FALSE(unread.ok);
    EXPECT_EQ(slot(), std::pair(server_.url(), std::string("t2")));

    server_.answer("/api/logout", {200, "{}"});
    call("logout", {{"server", server_.url()}, {"token", "t2"}});
    EXPECT_EQ(slot(), std::nullopt);
}

struct ActionCase {
    const char* what;
    const char* who;
    const char* path;
    const char* body;
};

TEST_F(FriendsTest, FriendActionsNameTheUserByTheMemberTheServerExpects) {
    // Answers whatever path is asked for, so a wrong path shows up in the comparison below and not
    // as a failed command.
    server_.answer_with([](const testing::RecordedRequest&) {
        return ScriptedAnswer{200, R"({"friends":[]})"};
    });
    // "add" sends the name as "who", the other two as "username". Blanks and an empty name go out
    // unchanged; judging them is left to the server.
    const ActionCase cases[] = {
        {"add", "FRIEND-CODE", "/api/friends/add", R"({"who":"FRIEND-CODE"})"},
        {"accept", "anna", "/api/friends/accept", R"({"username":"anna"})"},
        {"remove", " anna ", "/api/friends/remove", R"({"username":" anna "})"},
        {"remove", "", "/api/friends/remove", R"({"username":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto settled =
            call("friend_do",
                 {{"server", server_.url()}, {"token", "tok"}, {"what", c.what}, {"who", c.who}});
        EXPECT_TRUE(settled.ok) << settled.json;
        EXPECT_EQ(settled.json, R"({"friends":[]})");
        auto request = last_request();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("x-token"), "tok");
    }
}

TEST_F(FriendsTest, AnyOtherActionIsRefusedBeforeAnythingIsSent) {
    // Only the exact words count: a capital or a trailing blank is enough for a refusal. The last
    // entry would otherwise put extra segments into the request path.
    for (const char* what : {"Add", "delete", "", "accept ", "add/../x"}) {
        auto settled =
            call("friend_do",
                 {{"server", "not an address"}, {"token", "tok"}, {"what", what}, {"who", "anna"}});
        EXPECT_FALSE(settled.ok);
        EXPECT_EQ(settled.json, R"("unknown action")") << what;
    }
    EXPECT_TRUE(server_.requests().empty());
}

// The target is compared as it was sent, with its escapes, because a decoded path would hide how
// the name was written.
struct ProfileCase {
    const char* username;
    const char* target;
};

TEST_F(FriendsTest, AProfileNameIsOnePathSegmentTakenLiterally) {
    server_.answer_with([](const testing::RecordedRequest&) {
        return ScriptedAnswer{200, R"({"username":"anna"})"};
    });
    // A percent sign is itself escaped, so "%2e" travels as "%252e" and decodes to the name as
    // typed, not to a dot. Non-ASCII names are escaped byte by byte in UTF-8. The names "." and
    // ".." lose their segment, while an empty name keeps it and leaves two slashes.
    const ProfileCase cases[] = {
        {"anna", "/api/friends/anna/profile"},
        {"ann marie/2", "/api/friends/ann%20marie%2F2/profile"},
        {"\xC3\xA9", "/api/friends/%C3%A9/profile"},
        {"100%", "/api/friends/100%25/profile"},
        {"%2e", "/api/friends/%252e/profile"},
        {"a\\b?c#d", "/api/friends/a%5Cb%3Fc%23d/profile"},
        {".", "/api/friends/profile"},
        {"..", "/api/friends/profile"},
        {"", "/api/friends//profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        auto settled =
            call("friend_profile",
                 {{"server", server_.url()}, {"token", "tok"}, {"username", c.username}});
        EXPECT_TRUE(settled.ok) << settled.json;
        EXPECT_EQ(settled.json, R"({"username":"anna"})");
        auto request = last_request();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("x-token"), "tok");
    }
}

TEST_F(FriendsTest, AProfileAddressKeepsThePathQueryAndFragmentItHas) {
    auto server = server_.url();
    // Slashes at the end of the base are dropped before the path is added. The host becomes lower
    // case, the default port 443 disappears, and query and fragment stay behind the new path.
    const std::pair<std::string, std::string> cases[] = {
        {server + "/base", server + "/base/api/friends/anna/profile"},
        {server + "/base//", server + "/base/api/friends/anna/profile"},
        {"https://Play.Example:443/base?x=1#top",
         "https://play.example/base/api/friends/anna/profile?x=1#top"},
    };
    for (const auto& [address, url] : cases) {
        EXPECT_EQ(friend_profile_url(address, "anna"), url) << address;
    }
    EXPECT_EQ(friend_profile_url("ftp://x", "anna"),
              Result<std::string>(fail("the server address must start with https://")));

    // Only the path below /base is scripted with this text, so "expired" in the result proves that
    // the base was kept in the request.
    server_.answer("/base/api/friends/anna/profile", {401, "expired"});
    auto settled = call("friend_profile",
                        {{"server", server + "/base"}, {"token", "tok"}, {"username", "anna"}});
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, R"("401: expired")");
}

TEST_F(FriendsTest, AProfileRequestThatCannotBeSentCannotReachTheServer) {
    auto settled = call("friend_profile",
                        {{"server", server_.url()}, {"token", "line\nfeed"}, {"username", "anna"}});
    EXPECT_FALSE(settled.ok);
    // A token that cannot go into a header gives the same text as a server that does not answer.
    EXPECT_EQ(settled.json, Json(std::string(net::CANNOT_REACH)).dump());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(FriendsTest, ARefreshWithAnEmptySlotSendsAndEmitsNothing) {
    auto app = std::make_shared<RecordingAppHandle>();
    refresh_friends(app);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(app->events().empty());
}

// refresh_friends returns once its event is out, so the three calls leave three events in order:
// the list, the server's refusal and the failed connection.
TEST_F(FriendsTest, ARefreshEmitsTheListOrTheFailureForTheStoredPair) {
    auto app = std::make_shared<RecordingAppHandle>();
    FRIENDS_LOGIN.store({server_.url(), "tok"});
    refresh_friends(app);
    server_.answer("/api/presence", {401, "signed out"});
    refresh_friends(app);
    // Nothing listens on port 9 of this PC.
    FRIENDS_LOGIN.store({"http://127.0.0.1:9", "tok"});
    refresh_friends(app);

    auto events = app->events();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].name, "friends");
    EXPECT_EQ(events[0].payload, Json::parse(R"({"friends":[{"username":"anna"}]})"));
    EXPECT_EQ(events[1].name, "friends-lost");
    EXPECT_EQ(events[1].payload, Json("401: signed out"));
    EXPECT_EQ(events[2].name, "friends-lost");
    EXPECT_EQ(events[2].payload, Json(std::string(net::CANNOT_REACH)));
    ASSERT_FALSE(server_.requests().empty());
    // Depends on PLAYING_IDS being empty, as the presence test leaves it.
    EXPECT_EQ(server_.requests().front().body, R"({"playing":0})");
}

struct SlotChange {
    const char* name;
    std::function<void(const std::string& server)> change;
    bool emits;
};

TEST_F(FriendsTest, ARefreshDropsItsOutcomeWhenThePairChangedDuringTheRequest) {
    // The pair is compared by value, as text. A slash at the end names the same server but counts
    // as a change, while storing equal values again does not.
    const SlotChange changes[] = {
        {"signed out", [](const std::string&) { FRIENDS_LOGIN.clear(); }, false},
        {"another token",
         [](const std::string& s) {
             FRIENDS_LOGIN.store({s, "tok2"});
         },
         false},
        {"another address",
         [](const std::string& s) {
             FRIENDS_LOGIN.store({s + "/", "tok"});
         },
         false},
        {"the same pair again",
         [](const std::string& s) {
             FRIENDS_LOGIN.store({s, "tok"});
         },
         true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        TestServer held;
        ScriptedAnswer answer{200, R"({"friends":[]})"};
        // Keeps the request open until release() is called, which gives the test time to change
        // the slot in between.
        answer.wait_for_release = true;
        held.answer("/api/presence", answer);
        auto app = std::make_shared<RecordingAppHandle>();
        FRIENDS_LOGIN.store({held.url(), "tok"});

        std::thread refresh([&] { refresh_friends(app); });
        // Once the request has arrived, the refresh has already read its pair; a change made
        // earlier would just be used for the request. EXPECT and not ASSERT, because leaving the
        // test with the thread unjoined would end the process.
        EXPECT_TRUE(held.wait_for_requests(1, std::chrono::seconds(10)));
        c.change(held.url());
        // Has to come before the join, which would otherwise wait for an answer that is still held
        // back.
        held.release();
        refresh.join();

        // Zero events means that a dropped outcome does not cause "friends-lost" either.
        EXPECT_EQ(app->events().size(), c.emits ? 1U : 0U);
    }
}

} // namespace
} // namespace tovrel::api
