// end_process: the parent sees the code it was given, and nothing more runs in the ending
// process, neither an exit handler nor (on Windows) a library's detach.
#include "child_program.hpp"
#include "platform/process.hpp"
#include "test_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace tovrel;

// The child's step that registers its hooks, and what they write when they run.
#if defined(_WIN32)
const std::string HOOKS_STEP =
    "hooks " + platform::path_text(fs::path(TOVREL_BIN_DIR) / "tovrel-detach-note.dll");
const std::string HOOKS_OUTPUT = "exit handler ran\nlibrary detached\n";
#else
const std::string HOOKS_STEP = "hooks";
const std::string HOOKS_OUTPUT = "exit handler ran\n";
#endif

struct Ending {
    const char* name;
    const char* last_step;
    std::string hooks_output;
};

TEST(EndProcess, EndsWithItsCodeAndRunsNothingMore) {
    const fs::path folder = tovrel::testing::make_temp_folder("tovrel-end-process");
    const fs::path child = folder / tovrel::testing::executable_name("child");
    const Ending endings[] = {
        // Returning from main runs the hooks: they are live, so their silence below counts.
        {"return from main", "exit 7", HOOKS_OUTPUT},
        {"end_process", "end 7", ""},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        tovrel::testing::place_child(child,
                                     "out started\\n\n" + HOOKS_STEP + "\n" + ending.last_step);
        auto started = platform::ChildProcess::spawn(
            {.program = child, .streams = platform::ChildStreams::capture});
        ASSERT_TRUE(started) << started.error();
        auto output = started->read_outputs();
        ASSERT_TRUE(output) << output.error();
        auto code = started->wait();
        ASSERT_TRUE(code) << code.error();
        EXPECT_EQ(*code, 7);
        EXPECT_EQ(output->out, "started\n" + ending.hooks_output);
        EXPECT_EQ(output->err, "");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
