// The upload tool runner with small real tools: where the tool is found, how its arguments
// arrive, how its outputs and exit status come back.
#include "api/vantor.hpp"
#include "app/launcher_commands.hpp"
#include "build_config.hpp"
#include "call.hpp"
#include "child_program.hpp"
#include "core/utf8.hpp"
#include "net/server_connection.hpp"
#include "platform/process.hpp"
#include "test_paths.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "inheritable_event.hpp"
#include "zip_builder.hpp" // read_bytes
#else
#include "descriptors.hpp" // read from /proc
#endif

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace tovrel::api {
namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder of its own, so a tool or script placed by one test is never
// found by another.
class VantorTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = testing::make_temp_folder("tovrel-vantor"); }
    void TearDown() override {
        // The overload taking an error code does not throw, so a folder that cannot be removed
        // does not fail a test that passed.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path folder(const std::string& name) {
        auto path = root_ / name;
        fs::create_directories(path);
        return path;
    }

    // The child program named like the tool (or `name`) in `where`, following `script`.
    fs::path tool(const fs::path& where, const std::string& script, std::string name = "") {
        // An empty name stands for vantor_file_name(), the name find_vantor looks for. place_child
        // overwrites, so one path can be given a new script again and again.
        auto path = where / (name.empty() ? vantor_file_name() : name);
        testing::place_child(path, script);
        return path;
    }

    fs::path root_;
};

TEST_F(VantorTest, TheToolIsLookedForBesideTheRunningExecutableThenInTheBuildOutput) {
    auto places = vantor_places();
    ASSERT_EQ(places.size(), 2U);
    // This test program runs from the build output itself.
    EXPECT_TRUE(fs::equivalent(places[0], TOVREL_BIN_DIR)) << places[0];
    // Compared as a path only: fs::equivalent would need the fallback folder to exist.
    EXPECT_EQ(places[1], fs::path(build::VANTOR_FALLBACK_DIR));
}

TEST_F(VantorTest, TheFirstPlaceHoldingAFileWins) {
    auto beside = folder("beside");
    auto fallback = folder("fallback");
    // Only the second place holds a tool at first, so the search must pass over an empty folder.
    // Once both hold one, the order of the list decides.
    tool(fallback, "exit 0");

    EXPECT_EQ(find_vantor({beside, fallback}), fallback / vantor_file_name());
    tool(beside, "exit 0");
    EXPECT_EQ(find_vantor({beside, fallback}), beside / vantor_file_name());
}

TEST_F(VantorTest, FoldersAndBrokenLinksDoNotHoldTheTool) {
    TOVREL_SKIP_WITHOUT_LINKS();
    auto with_folder = folder("with-folder");
    // A folder with the tool's name would satisfy a check for mere existence.
    fs::create_directory(with_folder / vantor_file_name());
    auto with_broken_link = folder("with-broken-link");
    fs::create_symlink(root_ / "missing", with_broken_link / vantor_file_name());
    auto with_link = folder("with-link");
    // The target has another name in a folder that is not searched, so only the link can match.
    // The expected result is the link's own path, not its target's.
    auto target = tool(folder("elsewhere"), "exit 0", "real-tool");
    fs::create_symlink(target, with_link / vantor_file_name());
    auto empty = folder("empty");

    EXPECT_EQ(find_vantor({with_folder, with_broken_link, with_link}),
              with_link / vantor_file_name());
    EXPECT_EQ(find_vantor({with_folder, with_broken_link, empty}), std::nullopt);
    EXPECT_EQ(VANTOR_NOT_FOUND,
              "vantor was not found: build it with `make -C .. build` in server/");
}

// `text` is the tool's output when `ok` is true and the error's text when it is false.
struct RunCase {
    const char* name;
    const char* script;
    std::vector<std::string> args;
    bool ok;
    std::string text;
};

TEST_F(VantorTest, OutputComesBackStandardOutputFirstAndTheExitStatusDecides) {
    // In "err B\nout A\nexit 1" the child writes B before A, yet "AB" is expected, so the order of
    // the streams counts and not that of writing. Escapes such as \xff reach the child as text and
    // it turns them into bytes. The NUL argument is built with a length, since a plain literal
    // would end at the NUL.
    const RunCase cases[] = {
        {"silent success", "exit 0", {}, true, ""},
        {"error first, exit 1", "err B\nout A\nexit 1", {}, false, "AB"},
        {"silent failure", "exit 3", {}, false, ""},
        {"invalid UTF-8 in both",
         R"(out \xffok
err \xe2\x82)",
         {},
         true,
         "\xEF\xBF\xBDok\xEF\xBF\xBD"},
        {"blanks stay in one argument",
         "args",
         {"--file", "/home/me/My Game", "", "--launch", "a\\\"b\\", "tab\tx\\"},
         true,
         "[--file][/home/me/My Game][][--launch][a\\\"b\\][tab\tx\\]"},
        {"no arguments", "argc", {}, true, "0"},
        {"standard input is empty", "drain\nout end", {}, true, "end"},
        {"a NUL would cut an argument short",
         "out ran",
         {std::string("--file\0/elsewhere", 16)},
         false,
         "could not run vantor: " + testing::invalid_argument_text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses this path; the child and its script are replaced each time, so no
        // steps carry over.
        auto path = tool(folder("tools"), c.script);
        auto outcome = run_vantor_tool(path, c.args);
        ASSERT_EQ(outcome.has_value(), c.ok) << (outcome ? *outcome : outcome.error());
        EXPECT_EQ(outcome ? *outcome : outcome.error(), c.text);
    }
}

TEST_F(VantorTest, ATenMegabyteStandardErrorDoesNotStallTheTool) {
    // 10485760 bytes are far more than a pipe holds. A runner that read standard output to its end
    // first would wait forever, with the child blocked on standard error before reaching "out
    // done".
    auto path = tool(folder("tools"), "err-fill 10485760 x\nout done\\n");
    auto outcome = run_vantor_tool(path, {});
    ASSERT_TRUE(outcome) << outcome.error();
    // "done" and its newline are 5 bytes, then come the 10485760 from standard error: 10485765 in
    // all.
    ASSERT_EQ(outcome->size(), 5U + 10485760U);
    EXPECT_EQ(outcome->substr(0, 5), "done\n");
    EXPECT_EQ(outcome->find_first_not_of('x', 5), std::string::npos);
}

#if !defined(_WIN32)
// The tool gets the null device and its two pipes, nothing of the launcher's: not its kept-alive
// server connection, not a descriptor some library opened without close-on-exec.
TEST_F(VantorTest, TheToolHoldsOnlyItsThreeStreams) {
    testing::TestServer server;
    server.answer("/api/games", {200, "[]"});
    ASSERT_EQ(net::api_request(server.url(), "tok", "/api/games"), Json::array());
    // Opened without O_CLOEXEC, so a plain fork and exec would hand it to the tool.
    const int loose = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(loose, 0);
    auto listed = run_vantor_tool(TOVREL_LIST_DESCRIPTORS, {"-"});
    ::close(loose);
    // Checked after `loose` is closed, because a failed ASSERT leaves the test at once.
    ASSERT_TRUE(listed) << listed.error();
    auto held = testing::parse_descriptor_list(*listed);
    // The count comes first: indexing the map with a missing number would add an empty entry.
    ASSERT_EQ(held.size(), 3U) << *listed;
    EXPECT_EQ(held[0], "/dev/null");
    EXPECT_TRUE(held[1].starts_with("pipe:")) << held[1];
    EXPECT_TRUE(held[2].starts_with("pipe:")) << held[2];
}
#else
// The tool gets its null device and two pipes, not a handle of the launcher's that was created
// inheritable.
TEST_F(VantorTest, TheToolInheritsNoHandleOfTheLaunchers) {
    testing::InheritableEvent event;
    // With an event that could not be inherited, the checks below would pass without proving
    // anything.
    ASSERT_TRUE(event.inheritable());
    const auto answer = root_ / "signalled";
    auto path = tool(folder("tools"),
                     "signal " + event.number() + " " + platform::path_text(answer) + "\nout ran");
    auto outcome = run_vantor_tool(path, {});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "ran");
    // Both sides are checked: the child's note on its attempt to set the handle, and the event's
    // state in this process.
    EXPECT_EQ(testing::read_bytes(answer), testing::NOT_SET_NO_HANDLE);
    EXPECT_FALSE(event.is_set());
}
#endif

TEST_F(VantorTest, AToolThatCannotStartNamesTheSystemsReason) {
    auto path = folder("tools") / vantor_file_name();
    // The content would be a valid shell script, so on Linux the missing execute permission is the
    // only reason to refuse it.
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    auto outcome = run_vantor_tool(path, {});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "could not run vantor: " + testing::not_a_program_text());
}

TEST_F(VantorTest, TheCommandReadsItsListBeforeLookingForTheTool) {
    // The 3 is not a string, so reading the list fails. The expected error is the same whether or
    // not a tool is installed.
    auto settled = testing::call_command(app::launcher_command_table(), "run_vantor",
                                         Json{{"args", Json::array({"--file", 3})}});
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->ok);
    EXPECT_TRUE(settled->json.starts_with(R"("invalid args `args` for command `run_vantor`: )"))
        << settled->json;
}

struct DecodeCase {
    const char* bytes;
    const char* text;
};

TEST(Utf8Lossy, EachBrokenSequenceBecomesOneReplacementAsTheEncodingStandardSays) {
    // A cut but valid beginning counts as one error: F0 9F 98 gives one replacement. Where the
    // second byte can never follow the first, each byte counts alone: ED A0 80 gives three and F4
    // 90 80 80 gives four.
    const DecodeCase cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                         // a cut four-byte sequence
        {"\xF0\x9F\x98x", "\xEF\xBF\xBDx"},                       // cut, then ASCII
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                                       // a BOM stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
    }
}

} // namespace
} // namespace tovrel::api
