// What a started game inherits from the launcher: its standard streams and nothing else, while
// the launcher holds a kept-alive server connection, a download's part file, an install's
// output file and a descriptor that some library opened without close-on-exec.
#include "api/friends_login.hpp"
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "descriptors.hpp"
#include "net/server_connection.hpp"
#include "recording_app.hpp"
#include "test_server.hpp"
#include "zip_builder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace tovrel::games {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordingAppHandle;
using testing::ScriptedAnswer;
using testing::TestServer;

constexpr const char* DOWNLOAD_PATH = "/api/builds/42/download";

// Polls `done` until it holds or ten seconds have passed.
template <typename Condition> bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Closes a descriptor of the test's own when the test ends, however it ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

class InheritedDescriptors : public ::testing::Test {
  protected:
    void SetUp() override {
        api::FRIENDS_LOGIN.clear();
        std::string pattern = (fs::temp_directory_path() / "tovrel-descriptors-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        data_ = root_ / "appdata" / "tovrel";
        fs::create_directories(data_ / "games" / "my-game");
        server_.answer("/api/ticket", {200, R"({"ticket":"T-1"})"});
        server_.answer("/api/playtime", {200, "{}"});
        server_.answer("/api/activity", {200, "{}"});
        // A download that sends its first bytes and then waits, its part file open.
        server_.answer(DOWNLOAD_PATH, ScriptedAnswer{.content_type = "application/zip",
                                                     .pieces = {std::string(1000, 'z')},
                                                     .content_length = 1'000'000,
                                                     .hold_after_pieces = true});
    }
    void TearDown() override {
        server_.release();
        if (download_.joinable()) {
            download_.join();
        }
        // Wherever a failed test left the install, it runs to its end before the folder goes.
        if (install_.joinable()) {
            while (!install_done_) {
                if (unpacked_.fd < 0 && !held_file_.empty()) {
                    unpacked_.fd = ::open(held_file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                }
                char buffer[65536];
                while (unpacked_.fd >= 0 && ::read(unpacked_.fd, buffer, sizeof buffer) > 0) {
                }
                std::this_thread::sleep_for(5ms);
            }
            install_.join();
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::shared_ptr<RecordingAppHandle> app() {
        return std::make_shared<RecordingAppHandle>(root_ / "appdata");
    }

    Settlement call(const std::string& command, const Json& args,
                    const std::shared_ptr<RecordingAppHandle>& app) {
        auto settled = testing::call_command(app::launcher_command_table(), command, args, app);
        EXPECT_TRUE(settled) << command;
        return settled.value_or(Settlement{});
    }

    // Starts a download that stays in the middle of its answer until the server is released.
    void start_held_download() {
        download_ = std::thread([this] {
            call("download_build",
                 {{"server", server_.url()},
                  {"token", "tok"},
                  {"buildId", 42},
                  {"gameName", "Space Game"},
                  {"version", "1.2"},
                  {"platform", "linux"},
                  {"expectedSha", std::string(64, '0')},
                  {"expectedSize", 1'000'000}},
                 app());
        });
    }

    // Starts an install that stays in the middle of writing its one file until `drain` reads
    // it: the unpacked file is a pipe the test reads from. To have the pipe in the staging
    // folder before the install writes there, the test holds a lease on the archive, so the
    // install's opening of the archive waits until the lease goes.
    void start_held_install() {
        const auto zip_path = data_ / "other-game.zip";
        testing::write_zip(zip_path, {testing::file_entry("held", std::string(1 << 20, 'x'))});
        Descriptor lease{::open(zip_path.c_str(), O_RDONLY | O_CLOEXEC)};
        ASSERT_GE(lease.fd, 0);
        // The install's opening is told with SIGURG, which by default is ignored.
        ASSERT_EQ(::fcntl(lease.fd, F_SETSIG, SIGURG), 0);
        ASSERT_EQ(::fcntl(lease.fd, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
        install_ = std::thread([this, zip_path] {
            install_result_ =
                call("install_game", {{"zipPath", zip_path.string()}, {"gameName", "Other Game"}},
                     app());
            install_done_ = true;
        });
        const auto staging = data_ / "games" / "other-game.new";
        ASSERT_TRUE(eventually([&] { return fs::exists(staging); }));
        held_file_ = staging / "held";
        ASSERT_EQ(::mkfifo(held_file_.c_str(), 0600), 0);
        unpacked_.fd = ::open(held_file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(unpacked_.fd, 0);
        ASSERT_EQ(::fcntl(lease.fd, F_SETLEASE, F_UNLCK), 0);
        ASSERT_TRUE(eventually([&] {
            pollfd readable{unpacked_.fd, POLLIN, 0};
            return ::poll(&readable, 1, 0) > 0;
        }));
    }

    // Reads the unpacked file to its end, so the install finishes.
    void drain() {
        char buffer[65536];
        for (;;) {
            pollfd readable{unpacked_.fd, POLLIN, 0};
            ASSERT_GE(::poll(&readable, 1, 10'000), 1);
            const auto got = ::read(unpacked_.fd, buffer, sizeof buffer);
            if (got == 0) {
                return;
            }
            ASSERT_TRUE(got > 0 || errno == EAGAIN);
        }
    }

    fs::path root_;
    fs::path data_;
    fs::path held_file_;
    TestServer server_;
    std::thread download_;
    std::thread install_;
    std::optional<Settlement> install_result_;
    std::atomic<bool> install_done_ = false;
    Descriptor unpacked_;
};

TEST_F(InheritedDescriptors, AGameHoldsOnlyTheStandardStreams) {
    // A kept-alive connection to the server, left in the shared client's pool.
    ASSERT_EQ(net::api_request(server_.url(), "tok", "/api/activity", Json::object()),
              Json::object());
    start_held_download();
    const auto part_file = (data_ / "space-game-1-2-linux.zip.part").string();
    ASSERT_TRUE(eventually([&] { return !testing::descriptors_naming(part_file).empty(); }));
    ASSERT_NO_FATAL_FAILURE(start_held_install());
    // As a library that opens its files without close-on-exec leaves them.
    Descriptor loose{::open("/dev/null", O_RDONLY)};
    ASSERT_FALSE(testing::closes_on_exec(loose.fd));

    // What the game would have inherited, had the start not closed it.
    const auto connections = testing::tcp_sockets_to(server_.port());
    std::vector<int> connected;
    for (const auto& [fd, target] : testing::open_descriptors()) {
        if (connections.contains(target)) {
            connected.push_back(fd);
        }
    }
    ASSERT_FALSE(connected.empty());
    const auto part_descriptors = testing::descriptors_naming(part_file);
    ASSERT_EQ(part_descriptors.size(), 1U);
    // The install's own end of the pipe, and the test's.
    ASSERT_EQ(testing::descriptors_naming(held_file_.string()).size(), 2U);
    // The launcher's own sockets and files are not even open in a child for a moment.
    for (int fd : connected) {
        EXPECT_TRUE(testing::closes_on_exec(fd)) << "connection " << fd;
    }
    EXPECT_TRUE(testing::closes_on_exec(part_descriptors[0]));

    const auto game = data_ / "games" / "my-game" / "my-game";
    fs::copy_file(TOVREL_LIST_DESCRIPTORS, game);
    auto play_app = app();
    auto played = call("play_game",
                       {{"gameName", "my-game"},
                        {"launch", ""},
                        {"server", server_.url()},
                        {"token", "tok"},
                        {"gameId", 5},
                        {"join", ""}},
                       play_app);
    ASSERT_TRUE(played.ok) << played.json;
    ASSERT_TRUE(eventually([&] {
        for (const auto& event : play_app->events()) {
            if (event.name == "game-closed") {
                return true;
            }
        }
        return false;
    }));

    auto listed = testing::parse_descriptor_list(
        testing::read_bytes(data_ / "games" / "my-game" / "descriptors"));
    EXPECT_FALSE(listed.empty());
    for (const auto& [fd, target] : listed) {
        EXPECT_LE(fd, 2) << target;
    }

    ASSERT_NO_FATAL_FAILURE(drain());
    install_.join();
    ASSERT_TRUE(install_result_);
    EXPECT_TRUE(install_result_->ok) << install_result_->json;
}

} // namespace
} // namespace tovrel::games
