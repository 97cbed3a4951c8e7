// A real tovrel-devserver for tests: started from the build's bin/ on a free port of 127.0.0.1
// with a data folder of the test's own, and stopped (SIGTERM, then waited for) at the end.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tovrel::testing {

using Json = nlohmann::json;

// Every demo account gets this password in tests (through TOVREL_DEMO_PASSWORD).
inline constexpr const char* DEMO_PASSWORD = "demo-password-for-tests";

// A fresh temporary folder, removed with everything in it at the end.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class DevServer {
  public:
    // Starts the server on `data` with --demo and `options`; fails the test when it does not
    // come up.
    explicit DevServer(const std::filesystem::path& data,
                       const std::vector<std::string>& options = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Stops the server and waits for it; true when it exited with status 0.
    bool stop();
    // Ends the server at once (SIGKILL), as a crash would.
    void kill_now();

    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] const std::string& output() const { return output_; }

    // Plain HTTP against the server; the answer, or none when nothing came back.
    [[nodiscard]] httplib::Result get(const std::string& path, const std::string& token = "") const;
    [[nodiscard]] httplib::Result post(const std::string& path, const Json& body,
                                       const std::string& token = "") const;
    [[nodiscard]] httplib::Result post_bytes(const std::string& path, const std::string& bytes,
                                             const std::string& content_type,
                                             const std::string& token) const;
    // Signs in and gives the token; fails the test when the sign-in is refused.
    [[nodiscard]] std::string sign_in(const std::string& username,
                                      const std::string& password = DEMO_PASSWORD) const;
    // A 2xx JSON answer of GET `path`, or null after failing the test.
    [[nodiscard]] Json get_json(const std::string& path, const std::string& token) const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string url_;
    std::string output_;
};

struct ToolRun {
    int exit_status = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments to its end, collecting both outputs.
ToolRun run_tool(const std::filesystem::path& program, const std::vector<std::string>& args);

// 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::string& bytes);

// The demo game named `name` in a catalog.
Json find_game(const Json& games, const std::string& name);

} // namespace tovrel::testing
