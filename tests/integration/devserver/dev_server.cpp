// Starting and stopping the real development server, and running the upload tool.
#include "dev_server.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

// POSIX leaves this declaration to the program. Both posix_spawn calls below pass it on, so a
// child starts with the test's own environment, variables added by setenv included.
extern char** environ;

namespace tovrel::testing {
namespace {

// Builds the argument array posix_spawn expects: the program's name, the arguments, then a null
// pointer. The pointers lead into the strings of `keep`, so the caller must hold `keep` unchanged
// until the spawn has returned. Two arguments give four entries, the null included.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& keep) {
    keep.clear();
    keep.push_back(program);
    keep.insert(keep.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once `keep` is complete. A later push_back could move the strings
    // and leave earlier pointers dangling.
    for (auto& arg : keep) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Reads what is there on `fd` within `timeout_ms`; false at the end of the stream.
bool read_some(int fd, std::string& into, int timeout_ms) {
    pollfd wanted{fd, POLLIN, 0};
    // Silence within the time limit leaves `into` as it was and counts as a stream still open.
    // True therefore does not mean that text arrived, and a caller that must not wait forever
    // needs its own deadline.
    if (::poll(&wanted, 1, timeout_ms) <= 0) {
        return true;
    }
    char buffer[4096];
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    // A read of 0 bytes means that every writing end is closed. poll also wakes for that hang-up,
    // so the end is noticed without waiting out the timeout.
    if (count <= 0) {
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(count));
    return true;
}

} // namespace

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    // The process id keeps test programs that run side by side apart, and the random number does
    // so for several folders within one process.
    path_ =
        std::filesystem::temp_directory_path() /
        ("tovrel-devserver-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    // With an error_code, a folder that cannot be removed is reported there instead of thrown. An
    // exception leaving a destructor would end the whole test program.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

// Spawns the server with its standard output on a pipe and reads that pipe until the port is
// known. ADD_FAILURE does not throw, so after a failed start the object still exists, with an
// empty url_ and no process to stop.
DevServer::DevServer(const std::filesystem::path& data, const std::vector<std::string>& options) {
    ::setenv("TOVREL_DEMO_PASSWORD", DEMO_PASSWORD, 1);
    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of the child. Only the copy that dup2 puts on its
    // standard output survives, because dup2 does not carry the flag over.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<std::string> keep;
    auto program = std::string(TOVREL_BIN_DIR) + "/tovrel-devserver";
    std::vector<std::string> args = {"--port", "0", "--data", data.string(), "--demo"};
    args.insert(args.end(), options.begin(), options.end());
    auto argv = argv_of(program, args, keep);
    int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's own writing end is closed next. If it stayed open, a server that died during
    // start-up would not end the stream, and the loop below would run to its deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        // After a failed spawn the value of pid_ is not specified, so it is reset before stop() in
        // the destructor looks at it.
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << program;
        return;
    }
    // The server prints its address once it accepts connections.
    const std::string marker = "listening on http://127.0.0.1:";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        auto at = output_.find(marker);
        // Output can arrive in pieces, so the line must be complete before the port is read. With
        // "...:54" in one read and "321\n" in the next, reading too early would give port 54
        // instead of 54321.
        if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
            port_ = std::atoi(output_.c_str() + at + marker.size());
            break;
        }
        if (!read_some(pipe_fds[0], output_, 100)) {
            break;
        }
    }
    ::close(pipe_fds[0]);
    // The port is still 0 when the deadline passed, when the stream ended early, or when no number
    // followed the marker. stop() then ends and reaps whatever was started.
    if (port_ <= 0) {
        ADD_FAILURE() << "the server did not come up; it printed:\n" << output_;
        stop();
        return;
    }
    url_ = "http://127.0.0.1:" + std::to_string(port_);
}

DevServer::~DevServer() {
    stop();
}

// Clears pid_ once the process is reaped, so a second call, or the destructor after an explicit
// stop() or kill_now(), does nothing and returns false. The wait has no time limit.
bool DevServer::stop() {
    if (pid_ <= 0) {
        return false;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DevServer::kill_now() {
    // SIGKILL cannot be handled, so the server gets no chance to tidy up. Waiting afterwards means
    // the process is gone on return, and a test can start another server on the same data folder.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

httplib::Result DevServer::get(const std::string& path, const std::string& token) const {
    // Each request uses its own client, so no connection is carried from one call to the next.
    httplib::Client client("127.0.0.1", port_);
    return client.Get(path.c_str(), {{"x-token", token}});
}

httplib::Result DevServer::post(const std::string& path, const Json& body,
                                const std::string& token) const {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(path.c_str(), {{"x-token", token}}, body.dump(), "application/json");
}

httplib::Result DevServer::post_bytes(const std::string& path, const std::string& bytes,
                                      const std::string& content_type,
                                      const std::string& token) const {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(path.c_str(), {{"x-token", token}}, bytes, content_type.c_str());
}

std::string DevServer::sign_in(const std::string& username, const std::string& password) const {
    auto answer = post("/api/login", {{"username", username}, {"password", password}});
    // The empty result has to be tested first, since without an answer there is no status to read.
    if (!answer || answer->status != 200) {
        ADD_FAILURE() << "sign-in of " << username
                      << " refused: " << (answer ? answer->body : "no answer");
        return {};
    }
    return Json::parse(answer->body).value("token", "");
}

Json DevServer::get_json(const std::string& path, const std::string& token) const {
    auto answer = get(path, token);
    // Integer division keeps the hundreds: 204 / 100 is 2 and passes, 304 / 100 is 3 and fails.
    if (!answer || answer->status / 100 != 2) {
        ADD_FAILURE() << "GET " << path << ": " << (answer ? answer->body : "no answer");
        return nullptr;
    }
    // With exceptions switched off, a body that is not JSON comes back as a discarded value
    // instead of ending the test with a parse error.
    return Json::parse(answer->body, nullptr, false);
}

ToolRun run_tool(const std::filesystem::path& program, const std::vector<std::string>& args) {
    ToolRun run;
    int out_fds[2];
    int err_fds[2];
    if (::pipe2(out_fds, O_CLOEXEC) != 0 || ::pipe2(err_fds, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
    std::vector<std::string> keep;
    auto argv = argv_of(program.string(), args, keep);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_fds[1]);
    ::close(err_fds[1]);
    if (spawned == 0) {
        bool out_open = true;
        bool err_open = true;
        // Both pipes are emptied before waitpid. A tool that fills a pipe nobody reads blocks in
        // its write and does not exit, so waiting first could hang. The short timeout keeps a
        // silent stream from holding up the other for long.
        while (out_open || err_open) {
            if (out_open)
                out_open = read_some(out_fds[0], run.out, 20);
            if (err_open)
                err_open = read_some(err_fds[0], run.err, 20);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A tool ended by a signal has no exit status and gives -1, the same value as one that
        // could not be started.
        run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out_fds[0]);
    ::close(err_fds[0]);
    return run;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // The high four bits come first: byte 0x4f gives '4', then 'f'. The 32 bytes of a SHA-256
        // digest thus become 64 digits.
        text.push_back(DIGITS[digest[i] >> 4]);
        text.push_back(DIGITS[digest[i] & 0xf]);
    }
    return text;
}

Json find_game(const Json& games, const std::string& name) {
    for (const auto& game : games) {
        if (game.value("name", "") == name) {
            return game;
        }
    }
    // The test is marked as failed but goes on with an empty object, in which a key looked up by
    // the caller reads as null.
    ADD_FAILURE() << "no game " << name << " in " << games.dump();
    return Json::object();
}

} // namespace tovrel::testing
