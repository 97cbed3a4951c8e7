// save_token and load_token on a real Secret Service (run inside scripts/with-secret-service),
// in this process and across a second process of the launcher in the same session.
#include "app/launcher_commands.hpp"
#include "build_config.hpp"
#include "call.hpp"
#include "platform/secret_store.hpp"
#include "test_paths.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace tovrel {
namespace {

using testing::call_command;

Settlement call(const std::string& name, Json args = Json::object()) {
    auto settled = call_command(app::launcher_command_table(), name, std::move(args));
    EXPECT_TRUE(settled.has_value());
    return settled.value_or(Settlement{});
}

void save(const std::string& token) {
    Settlement settled = call("save_token", Json{{"token", token}});
    ASSERT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled.json, "null");
}

std::string load() {
    Settlement settled = call("load_token");
    EXPECT_TRUE(settled.ok) << settled.json;
    return Json::parse(settled.json).get<std::string>();
}

// Runs tovrel-invoke with `requests` on its standard input and gives its output.
#if defined(_WIN32)
// cmd.exe runs the command here: the requests come from a file, and the environment cannot be
// set for the one command, so there is none to pass.
std::string invoke(const std::string& requests) {
    const auto folder = testing::make_temp_folder("tovrel-token");
    const auto input = folder / "requests.txt";
    std::ofstream(input, std::ios::binary) << requests << "\n";
    auto program = std::filesystem::absolute(TOVREL_BIN_DIR "/tovrel-invoke.exe");
    const std::string command = "\"\"" + program.make_preferred().string() + "\" < \"" +
                                std::filesystem::path(input).make_preferred().string() + "\"\"";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(_popen(command.c_str(), "rb"), _pclose);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while (pipe && (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        output.append(buffer.data(), got);
    }
    pipe.reset();
    std::filesystem::remove_all(folder);
    return output;
}
#else
std::string invoke(const std::string& requests, const std::string& environment = "") {
    std::string command =
        "printf '%s\\n' '" + requests + "' | " + environment + " " TOVREL_BIN_DIR "/tovrel-invoke";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while (pipe && (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        output.append(buffer.data(), got);
    }
    return output;
}
#endif

// A keyring daemon that has just started may not have made its default collection yet: wait
// (a few seconds at most) until an entry can be written, then leave no entry behind.
class TokenStore : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (platform::store_secret_token(build::APP_ID, "probe")) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(platform::remove_secret_token(build::APP_ID));
    }
};

TEST_F(TokenStore, RemovingWhenNothingIsStoredSucceeds) {
    save("");
    save("");
    EXPECT_EQ(load(), "");
}

TEST_F(TokenStore, ASecondTokenReplacesTheFirst) {
    save("first-token");
    EXPECT_EQ(load(), "first-token");
    save("second token with blanks and ünïcode");
    EXPECT_EQ(load(), "second token with blanks and ünïcode");
    // Kept whole, not cut at a NUL as a C string would be.
    const std::string with_nul("before\0after", 12);
    save(with_nul);
    EXPECT_EQ(load(), with_nul);
    save("");
    EXPECT_EQ(load(), "");
}

TEST_F(TokenStore, ATokenSurvivesIntoANewProcess) {
    save("kept-between-runs");
    EXPECT_EQ(invoke(R"({"cmd":"load_token"})"),
              "{\"cmd\":\"load_token\",\"ok\":\"kept-between-runs\"}\n");
    // And the other way round: a token removed by another process is gone here too.
    EXPECT_EQ(invoke(R"({"cmd":"save_token","args":{"token":""}})"),
              "{\"cmd\":\"save_token\",\"ok\":null}\n");
    EXPECT_EQ(load(), "");
}

#if defined(_WIN32)
// The Credential Manager holds at most 2560 bytes in one credential.
TEST_F(TokenStore, ATokenTheStoreCannotHoldFailsWithAMessageThatHoldsNoToken) {
    const std::string token = "secret-" + std::string(3000, 'x');
    Settlement settled = call("save_token", Json{{"token", token}});
    EXPECT_FALSE(settled.ok);
    EXPECT_TRUE(settled.json.starts_with(R"("could not keep the sign-in token: )")) << settled.json;
    EXPECT_EQ(settled.json.find("secret-"), std::string::npos);
    EXPECT_EQ(load(), "");
}
#else
TEST_F(TokenStore, WithoutASecretServiceEachCallFailsWithAMessageThatHoldsNoToken) {
    std::string output = invoke(R"({"cmd":"save_token","args":{"token":"secret-abc"}}
{"cmd":"load_token"})",
                                "env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
    EXPECT_TRUE(
        output.starts_with(R"({"cmd":"save_token","err":"could not keep the sign-in token: )"))
        << output;
    EXPECT_NE(output.find(R"({"cmd":"load_token","err":"could not read the kept sign-in token: )"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("secret-abc"), std::string::npos);
}
#endif

TEST_F(TokenStore, AMissingTokenArgumentTouchesNothing) {
    save("still-here");
    Settlement settled = call("save_token", Json{{"token", 5}});
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, "\"invalid args `token` for command `save_token`: invalid type: "
                            "integer `5`, expected a string\"");
    EXPECT_EQ(load(), "still-here");
    save("");
}

} // namespace
} // namespace tovrel
