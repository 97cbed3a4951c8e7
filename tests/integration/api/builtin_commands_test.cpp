// about and open_download_page through the launcher's command table.
#include "app/launcher_commands.hpp"
#include "build_config.hpp"
#include "call.hpp"
#include "recording_app.hpp"

#include <gtest/gtest.h>

namespace tovrel {
namespace {

using testing::call_command;
using testing::RecordingAppHandle;

#if defined(_WIN32)
constexpr const char* BUILT_FOR = "windows";
#else
constexpr const char* BUILT_FOR = "linux";
#endif

// The text is compared byte for byte, so the key order platform, server, version and the lack of
// blanks are part of what is checked. The second round must give the same answer as the first.
TEST(BuiltinCommands, AboutNamesTheBuiltInServerPlatformAndVersion) {
    std::string expected = R"({"platform":")" + std::string(BUILT_FOR) + R"(","server":")" +
                           std::string(build::DEFAULT_SERVER) + R"(","version":")" +
                           std::string(build::VERSION) + "\"}";
    for (int call = 0; call < 2; ++call) {
        auto settled = call_command(app::launcher_command_table(), "about", Json::object());
        ASSERT_TRUE(settled && settled->ok);
        EXPECT_EQ(settled->json, expected);
    }
}

TEST(BuiltinCommands, OpenDownloadPageOpensTheNormalisedAddressWithOneSlash) {
    struct Case {
        const char* server;
        bool ok;
        // A failure is held with its JSON quotes because it is compared with the raw settlement
        // text, while an opened address is compared bare.
        const char* outcome; // the address opened, or the failure text
    };
    // The first two rows fix the normalising: three closing slashes become one, outer blanks go,
    // scheme and host are lower-cased, and port 443, the default of https, is dropped while the
    // path /games/ stays. Plain http passes for localhost but not for example.com.
    const Case cases[] = {
        {"http://localhost:8080///", true, "http://localhost:8080/"},
        {"  HTTPS://Play.Example:443/games/ ", true, "https://play.example/games/"},
        {"http://example.com", false, "\"the server address must start with https://\""},
        {"not an address", false, "\"not a server address: not an address\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // A new handle for each row, so the opened list holds this row's address alone and a
        // second opening would fail the comparison.
        auto app = std::make_shared<RecordingAppHandle>();
        auto settled = call_command(app::launcher_command_table(), "open_download_page",
                                    Json{{"server", c.server}}, app);
        ASSERT_TRUE(settled);
        EXPECT_EQ(settled->ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(settled->json, "null");
            EXPECT_EQ(app->opened(), std::vector<std::string>{c.outcome});
        } else {
            EXPECT_EQ(settled->json, c.outcome);
            EXPECT_TRUE(app->opened().empty());
        }
    }
}

TEST(BuiltinCommands, OpenDownloadPageReportsTheOpenersFailure) {
    auto app = std::make_shared<RecordingAppHandle>();
    // Set before the command runs; the opener's text must reach the page unchanged, as a JSON
    // string.
    app->fail_opening_with("no handler for https");
    auto settled = call_command(app::launcher_command_table(), "open_download_page",
                                Json{{"server", "https://play.example"}}, app);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->ok);
    EXPECT_EQ(settled->json, "\"no handler for https\"");
}

TEST(BuiltinCommands, OpenDownloadPageWithoutServerOpensNothing) {
    auto app = std::make_shared<RecordingAppHandle>();
    auto settled =
        call_command(app::launcher_command_table(), "open_download_page", Json::object(), app);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->json, "\"invalid args `server` for command `open_download_page`: command "
                             "open_download_page missing required key server\"");
    // The missing key is reported without the opener having been asked for anything.
    EXPECT_TRUE(app->opened().empty());
}

} // namespace
} // namespace tovrel
