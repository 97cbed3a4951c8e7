// download_build through the launcher's command table against the scripted server on
// 127.0.0.1: the files it leaves, its progress events and its failures.
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "games/download.hpp"
#include "platform/sha256.hpp"
#include "raw_server.hpp"
#include "recording_app.hpp"
#include "system_texts.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingAppHandle;
using testing::ScriptedAnswer;
using testing::TestServer;

// Written out as a number, not taken from PROGRESS_STEP: if that step changes, the command tests
// notice, while the counter cases at the end simply follow it.
constexpr std::size_t MIB4 = 4 * 1024 * 1024;
constexpr const char* DOWNLOAD_PATH = "/api/builds/42/download";

// Throws when no digest can be made, so a test stops there instead of comparing against a wrong
// hash.
std::string sha256_hex(const std::string& data) {
    auto digest = platform::Sha256::create();
    if (!digest) {
        throw std::runtime_error(digest.error());
    }
    digest->update(data.data(), data.size());
    return digest->hex_digest();
}

// A file that cannot be opened reads as an empty string, so comparing the result with non-empty
// text also proves that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own server, recorded app and data folder. SetUp only works out the paths, so
// a test that needs files in place beforehand has to create data_ itself.
class Download : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep runs side by side out of each other's folder; the
        // removal below clears what an earlier run with the same id left.
        root_ = fs::temp_directory_path() /
                fmt::format("tovrel-download-{}-{}", ::getpid(),
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        app_ = std::make_shared<RecordingAppHandle>(root_);
        data_ = root_ / "tovrel";
        // Follows from the arguments in download(): "Space Game", "1.2" and "linux" become
        // space-game-1-2-linux. Change one of them there and both paths here have to change too.
        archive_ = data_ / "space-game-1-2-linux.zip";
        part_ = data_ / "space-game-1-2-linux.zip.part";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the command for build 42 to its end. If it never settles, the test is marked failed and
    // goes on with a default Settlement, so callers need no check of their own.
    Settlement download(const std::string& sha, std::int64_t size,
                        const std::string& token = "tok-1") {
        Json args{{"server", server_.url()},  {"token", token},      {"buildId", 42},
                  {"gameName", "Space Game"}, {"version", "1.2"},    {"platform", "linux"},
                  {"expectedSha", sha},       {"expectedSize", size}};
        auto settled =
            testing::call_command(app::launcher_command_table(), "download_build", args, app_);
        EXPECT_TRUE(settled);
        return settled.value_or(Settlement{});
    }

    // The progress events as (received, percent, total).
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::int64_t>> progress() const {
        std::vector<std::tuple<std::uint64_t, std::uint32_t, std::int64_t>> seen;
        for (const auto& event : app_->events()) {
            EXPECT_EQ(event.name, "download-progress");
            EXPECT_EQ(event.payload["build_id"], 42);
            // Four members are build_id and the three read below, so an extra member in the
            // payload fails the test.
            EXPECT_EQ(event.payload.size(), 4U);
            seen.emplace_back(event.payload["received"].get<std::uint64_t>(),
                              event.payload["percent"].get<std::uint32_t>(),
                              event.payload["total"].get<std::int64_t>());
        }
        return seen;
    }

    TestServer server_;
    fs::path root_;
    // Collects events over its whole life; a test that compares the events of several downloads
    // needs a new one for each.
    std::shared_ptr<RecordingAppHandle> app_;
    fs::path data_;
    fs::path archive_;
    fs::path part_;
};

// Chunk borders decide which progress events come: 29 and 71 bytes arriving as one chunk of 100
// would jump over an expected size of 29, and its event would be missing.
ScriptedAnswer body_answer(std::vector<std::string> pieces) {
    ScriptedAnswer answer;
    answer.content_type = "application/zip";
    answer.pieces = std::move(pieces);
    // Apart, so that each piece reaches the client as a chunk of its own.
    answer.piece_delay = std::chrono::milliseconds(100);
    return answer;
}

TEST_F(Download, StoresTheVerifiedArchiveAndReportsItsEnd) {
    // Not a real archive: the download checks the hash and never the format. The space after \x04
    // also ends the hex escape, which would swallow a following letter from a to f.
    const std::string body = "PK\x03\x04 pretend archive bytes";
    server_.answer(DOWNLOAD_PATH, body_answer({body}));
    auto settled = download(sha256_hex(body), static_cast<std::int64_t>(body.size()));
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled.json, Json(archive_.string()).dump());
    EXPECT_EQ(read_file(archive_), body);
    EXPECT_FALSE(fs::exists(part_));
    using Event = std::tuple<std::uint64_t, std::uint32_t, std::int64_t>;
    // 26 bytes are far below the 4 MiB step, so the one event comes from reaching the expected
    // size.
    EXPECT_EQ(progress(), (std::vector<Event>{{body.size(), 100, body.size()}}));

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, DOWNLOAD_PATH);
    EXPECT_EQ(requests[0].header("x-token"), "tok-1");
}

// Each case succeeds although some sizes are wrong: the expected size feeds the progress events
// only, and the hash decides the outcome. A size of zero or less gives 0 percent and is passed on
// unchanged as the total.
TEST_F(Download, ProgressEventsFollowTheStepsAndTheExpectedSize) {
    using Event = std::tuple<std::uint64_t, std::uint32_t, std::int64_t>;
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::int64_t expected_size;
        std::vector<Event> events;
    };
    const std::string four(MIB4, 'a');
    // The 4 MiB bodies end exactly on the step, so their event can only come with the last byte
    // and its count is exact however the client splits the data. In the last case 29 of 29 gives
    // 100 percent, and the other 71 bytes reach neither the size nor a further step.
    const Case cases[] = {
        {"size 0, short body: no event", {std::string(1000, 'b')}, 0, {}},
        {"size 0, exactly 4 MiB at once", {four}, 0, {{MIB4, 0, 0}}},
        {"negative size, 4 MiB - 1 then 1", {std::string(MIB4 - 1, 'c'), "d"}, -7, {{MIB4, 0, -7}}},
        {"1000 of 1000", {std::string(1000, 'e')}, 1000, {{1000, 100, 1000}}},
        {"expected size at a chunk boundary, more after it",
         {std::string(29, 'f'), std::string(71, 'g')},
         29,
         {{29, 100, 29}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a new handle, progress() would also return the events of the cases before.
        app_ = std::make_shared<RecordingAppHandle>(root_);
        std::string body;
        for (const auto& piece : c.pieces) {
            body += piece;
        }
        server_.answer(DOWNLOAD_PATH, body_answer(c.pieces));
        auto settled = download(sha256_hex(body), c.expected_size);
        ASSERT_TRUE(settled.ok) << settled.json;
        EXPECT_EQ(progress(), c.events);
    }
}

// The body has 1000 + 4 MiB + 10 bytes. The first event comes at 1000 of 1000 and the second 4 MiB
// later, at about 419530 percent; the 10 bytes to spare are too few for a third.
TEST_F(Download, ASizeSmallerThanTheBodyGoesPastOneHundred) {
    std::vector<std::string> pieces{std::string(1000, 'h'), std::string(MIB4 + 10, 'i')};
    server_.answer(DOWNLOAD_PATH, body_answer(pieces));
    auto settled = download(sha256_hex(pieces[0] + pieces[1]), 1000);
    ASSERT_TRUE(settled.ok) << settled.json;
    auto events = progress();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0], std::make_tuple(std::uint64_t{1000}, 100U, std::int64_t{1000}));
    // The next event comes once 4 MiB more have arrived, wherever the chunk ends.
    EXPECT_GE(std::get<0>(events[1]), 1000 + MIB4);
    EXPECT_GT(std::get<1>(events[1]), 100U);
}

TEST_F(Download, ADigestThatDiffersDeletesThePartFile) {
    const std::string body = "archive";
    const std::string actual = sha256_hex(body);
    // Same digest in capitals: it has to be refused, as the comparison is by exact text.
    std::string upper = actual;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The empty string is here because a missing hash must not switch the check off.
    for (const std::string& expected : {std::string(), upper, sha256_hex("other")}) {
        SCOPED_TRACE(expected);
        server_.answer(DOWNLOAD_PATH, body_answer({body}));
        auto settled = download(expected, 7);
        ASSERT_FALSE(settled.ok);
        EXPECT_EQ(
            settled.json,
            Json(fmt::format("sha256 mismatch: got {}, expected {}", actual, expected)).dump());
        EXPECT_FALSE(fs::exists(part_));
        EXPECT_FALSE(fs::exists(archive_));
    }
}

TEST_F(Download, AnEarlierArchiveIsReplacedOnlyOnSuccess) {
    fs::create_directories(data_);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command runs.
    std::ofstream(archive_) << "old build";
    server_.answer(DOWNLOAD_PATH, body_answer({"new build"}));
    // Fails on the hash, after the whole body has arrived. The old archive survives because new
    // data goes to the part file first.
    EXPECT_FALSE(download(sha256_hex("something else"), 9).ok);
    EXPECT_EQ(read_file(archive_), "old build");
    EXPECT_TRUE(download(sha256_hex("new build"), 9).ok);
    EXPECT_EQ(read_file(archive_), "new build");
}

TEST_F(Download, StatusesOutsideSuccessFailBeforeAnyFileIsTouched) {
    fs::create_directories(data_);
    // Must still read "leftover" after each answer, which shows that the status is checked before
    // the part file is opened and emptied.
    std::ofstream(part_) << "leftover";
    struct Case {
        int status;
        const char* message;
    };
    // 599 has no registered reason phrase, hence the placeholder text in its message.
    for (const Case& c :
         {Case{302, "download failed: 302 Found"}, Case{404, "download failed: 404 Not Found"},
          Case{503, "download failed: 503 Service Unavailable"},
          Case{599, "download failed: 599 <unknown status code>"}}) {
        SCOPED_TRACE(c.status);
        ScriptedAnswer answer;
        answer.status = c.status;
        answer.body = "not the archive";
        answer.headers = {{"Location", server_.url() + "/elsewhere.zip"}};
        server_.answer(DOWNLOAD_PATH, answer);
        server_.answer("/elsewhere.zip", body_answer({"redirected"}));
        // Hash and size fit the body behind the Location header, so a client that followed the 302
        // would succeed and fail the next assertion.
        auto settled = download(sha256_hex("redirected"), 10);
        ASSERT_FALSE(settled.ok);
        EXPECT_EQ(settled.json, Json(c.message).dump());
        EXPECT_EQ(read_file(part_), "leftover");
        EXPECT_FALSE(fs::exists(archive_));
    }
    for (const auto& request : server_.requests()) {
        EXPECT_EQ(request.path, DOWNLOAD_PATH) << "a redirect was followed";
    }
}

TEST_F(Download, RefusedAddressOrTokenSendsNothing) {
    Json args{{"server", "ftp://127.0.0.1"},
              {"token", "t"},
              {"buildId", 1},
              {"gameName", "g"},
              {"version", "1"},
              {"platform", "linux"},
              {"expectedSha", ""},
              {"expectedSize", 0}};
    auto settled =
        testing::call_command(app::launcher_command_table(), "download_build", args, app_);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->ok);
    EXPECT_EQ(settled->json, Json("the server address must start with https://").dump());

    // A line feed would end the x-token header and start another line, so the call has to fail
    // before it sends anything.
    auto bad_token = download("", 0, "line\nfeed");
    EXPECT_FALSE(bad_token.ok);
    // Speaks for the token call, the one that was given the address of server_.
    EXPECT_TRUE(server_.requests().empty());
}

// libcurl drops a header line whose value is only blanks, and the scripted server's parser
// would not show one: the bytes on a raw socket show the token went as it is.
TEST_F(Download, SendsAnEmptyOrBlankTokenAsItIs) {
    for (const std::string token : {"", " ", " \t "}) {
        // A new server for each token, so that exactly one request is expected in every round.
        testing::RawServer raw;
        Json args{{"server", raw.url()},      {"token", token},   {"buildId", 42},
                  {"gameName", "Space Game"}, {"version", "1.2"}, {"platform", "linux"},
                  {"expectedSha", ""},        {"expectedSize", 2}};
        auto settled =
            testing::call_command(app::launcher_command_table(), "download_build", args, app_);
        ASSERT_TRUE(settled);
        const auto requests = raw.requests();
        ASSERT_EQ(requests.size(), 1U);
        const std::string& request = requests[0];
        EXPECT_TRUE(request.starts_with(fmt::format("GET {} HTTP/1.1\r\n", DOWNLOAD_PATH)))
            << request;
        // No blank is added after the colon: a token of one space must appear as the colon, that
        // space and the line end.
        EXPECT_NE(request.find("\r\nx-token:" + token + "\r\n"), std::string::npos) << request;
        // First and last position agree only if the name occurs once.
        EXPECT_EQ(request.find("x-token"), request.rfind("x-token")) << request;
        EXPECT_NE(request.find("\r\naccept: */*\r\n"), std::string::npos) << request;
        // The first letter is left out so that libcurl's own "Accept" would be found as well as
        // the lower-case header.
        EXPECT_EQ(request.find("ccept"), request.rfind("ccept")) << request;
    }
}

TEST_F(Download, SystemAndClientTextsArePassedOn) {
    // A folder where the part file should go: the system's own text, nothing else touched.
    fs::create_directories(part_);
    server_.answer(DOWNLOAD_PATH, body_answer({"bytes"}));
    auto blocked = download(sha256_hex("bytes"), 5);
    ASSERT_FALSE(blocked.ok);
#if defined(_WIN32)
    // Windows' own code for a folder opened as a file, not the C run time's translation.
    EXPECT_EQ(blocked.json, Json(testing::windows_text(testing::WINDOWS_ACCESS_DENIED)).dump());
#else
    EXPECT_EQ(blocked.json, Json("Is a directory").dump());
#endif
    EXPECT_FALSE(fs::exists(archive_));
    // The five bytes would complete the expected size and cause an event, so none means that the
    // body was never counted.
    EXPECT_TRUE(app_->events().empty());

    // Nobody listening: the HTTP client's text, unchanged.
    int port = 0;
    {
        // Destroyed at the end of this block, which leaves a port number that was just in use and
        // now has no listener.
        TestServer gone;
        port = gone.port();
    }
    Json args{{"server", fmt::format("http://127.0.0.1:{}", port)},
              {"token", "t"},
              {"buildId", 1},
              {"gameName", "Space Game"},
              {"version", "1.2"},
              {"platform", "linux"},
              {"expectedSha", ""},
              {"expectedSize", 0}};
    auto refused =
        testing::call_command(app::launcher_command_table(), "download_build", args, app_);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    // Without its first letter the word matches whether the client's text writes it with a capital
    // or not.
    EXPECT_NE(refused->json.find("onnect"), std::string::npos) << refused->json;
}

// This case waits out the client's 60 seconds without data, so it takes a little over a
// minute.
TEST_F(Download, AServerThatStallsMidBodyLeavesWhatArrived) {
    ScriptedAnswer answer = body_answer({"the first part of the archive"});
    // Promises 100000 bytes while the body has 29, so the client keeps waiting for the rest.
    answer.content_length = 100000;
    // Has to stay above the client's 60 seconds; with a shorter stall the server would end the
    // transfer first and the message would differ.
    answer.stall_after = std::chrono::seconds(63);
    server_.answer(DOWNLOAD_PATH, answer);
    auto settled = download(sha256_hex("anything"), 100000);
    ASSERT_FALSE(settled.ok);
    // The launcher's own limit ends it, not the server dropping the connection later.
    EXPECT_NE(settled.json.find("no data for 60 seconds"), std::string::npos) << settled.json;
    // Unlike after a hash mismatch, the part file is kept when the transfer breaks off.
    EXPECT_EQ(read_file(part_), "the first part of the archive");
    EXPECT_FALSE(fs::exists(archive_));
}

} // namespace
} // namespace tovrel

namespace tovrel::games {
namespace {

// 29 of 100 gives 28 because 0.29 has no exact double: times 100 it is just under 29, and the
// fraction is cut off. Multiplying first would give 29. Sizes of zero or less give 0 instead of a
// division, and a result too large for 32 bits becomes 4294967295.
TEST(ProgressPercent, DividesFirstThenScalesAndClamps) {
    struct Case {
        std::uint64_t received;
        std::int64_t size;
        std::uint32_t percent;
    };
    for (const Case& c :
         {Case{29, 100, 28}, Case{1, 3, 33}, Case{1000, 1000, 100}, Case{5, 0, 0}, Case{5, -1, 0},
          Case{3000, 1000, 300}, Case{UINT64_MAX, 1, 4294967295U}, Case{0, 10, 0}}) {
        EXPECT_EQ(progress_percent(c.received, c.size), c.percent)
            << c.received << " of " << c.size;
    }
}

// add() takes the size of the next chunk and tells whether an event is due after it.
TEST(ProgressCounter, EventsAtEachStepAndAtTheExpectedSize) {
    struct Case {
        const char* what;
        std::int64_t size;
        std::vector<std::uint64_t> chunks;
        std::vector<bool> due;
    };
    // With size 10, chunks of 5 and 10 go from 5 to 15 and never stand at 10, so no event is due;
    // chunks of 5, 5 and 5 do stop at 10. A chunk that covers three steps still makes one event,
    // not three.
    const Case cases[] = {
        {"steps of 4 MiB", 0, {PROGRESS_STEP - 1, 1, PROGRESS_STEP, 1}, {false, true, true, false}},
        {"expected size inside a chunk", 10, {5, 10}, {false, false}},
        {"expected size at a boundary", 10, {5, 5, 5}, {false, true, false}},
        {"a huge chunk", -1, {3 * PROGRESS_STEP}, {true}},
    };
    for (const auto& c : cases) {
        // The counter carries its running total from chunk to chunk, so each case starts a new
        // one.
        ProgressCounter counter(c.size);
        std::vector<bool> due;
        for (auto chunk : c.chunks) {
            due.push_back(counter.add(chunk));
        }
        EXPECT_EQ(due, c.due) << c.what;
    }
}

} // namespace
} // namespace tovrel::games
