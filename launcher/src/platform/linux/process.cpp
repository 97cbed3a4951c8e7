// Child processes on Linux: posix_spawn with a working folder, a built environment and only
// the three standard streams, outputs read together with poll, waitpid for the end.
#include "platform/process.hpp"

#include "core/utf8.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ; // NOLINT: the process environment, as POSIX declares it

namespace tovrel::platform {
namespace {

std::string system_text(int error) {
    return std::strerror(error);
}

// Closes a descriptor that is still ours when it goes out of scope.
class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.take()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.take();
        }
        return *this;
    }
    ~OwnedFd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    int take() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

// Both ends close on exec, so a child started at the same time by another thread never holds
// our pipe open (which would keep us waiting for an end of output that does not come).
[[nodiscard]] Result<std::pair<OwnedFd, OwnedFd>> make_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return fail(system_text(errno));
    }
    return std::pair<OwnedFd, OwnedFd>(OwnedFd(fds[0]), OwnedFd(fds[1]));
}

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
};

// The launcher's own environment with the extras set over it, as "NAME=value" texts.
std::vector<std::string>
child_environment(const std::vector<std::pair<std::string, std::string>>& extras) {
    std::vector<std::string> entries;
    std::map<std::string, std::size_t> index_of;
    auto set = [&](std::string name, std::string entry) {
        if (auto found = index_of.find(name); found != index_of.end()) {
            entries[found->second] = std::move(entry);
        } else {
            index_of.emplace(std::move(name), entries.size());
            entries.push_back(std::move(entry));
        }
    };
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        std::string entry(*variable);
        auto equals = entry.find('=');
        set(entry.substr(0, equals), entry);
    }
    for (const auto& [name, value] : extras) {
        set(name, fmt::format("{}={}", name, value));
    }
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The system reads each text up to its first NUL, so a text holding one would reach the child
// cut short: such a start is refused rather than run with other arguments than it was given.
bool holds_nul(const SpawnOptions& options) {
    auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (has_nul(options.program.native()) ||
        (options.working_folder && has_nul(options.working_folder->native()))) {
        return true;
    }
    for (const auto& arg : options.args) {
        if (has_nul(arg)) {
            return true;
        }
    }
    for (const auto& [name, value] : options.extra_environment) {
        if (has_nul(name) || has_nul(value)) {
            return true;
        }
    }
    return false;
}

} // namespace

[[nodiscard]] Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    if (holds_nul(options)) {
        return fail(system_text(EINVAL));
    }
    FileActions actions;
    OwnedFd out_read;
    OwnedFd err_read;
    OwnedFd out_write;
    OwnedFd err_write;
    if (options.streams == ChildStreams::capture) {
        auto out_pipe = make_pipe();
        if (!out_pipe) {
            return fail(out_pipe.error());
        }
        auto err_pipe = make_pipe();
        if (!err_pipe) {
            return fail(err_pipe.error());
        }
        out_read = std::move(out_pipe->first);
        out_write = std::move(out_pipe->second);
        err_read = std::move(err_pipe->first);
        err_write = std::move(err_pipe->second);
        // dup2 clears close-on-exec on the child's copies; everything else of ours closes.
        if (int error = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null",
                                                         O_RDONLY, 0);
            error != 0) {
            return fail(system_text(error));
        }
        if (int error = posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), 1);
            error != 0) {
            return fail(system_text(error));
        }
        if (int error = posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2);
            error != 0) {
            return fail(system_text(error));
        }
    }
    // The child gets its three standard streams and nothing else of ours: whatever a library
    // opened without close-on-exec (libcurl's own socket pairs, a part file, a descriptor
    // another thread opens while this one starts the child) goes before the program runs.
    if (int error = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
        error != 0) {
        return fail(system_text(error));
    }
    if (options.working_folder) {
        if (int error = posix_spawn_file_actions_addchdir_np(actions.get(),
                                                             options.working_folder->c_str());
            error != 0) {
            return fail(system_text(error));
        }
    }

    // The child changes folder before it runs the program, so a relative path would be
    // looked up from the wrong place.
    std::error_code absolute_error;
    auto program_path = options.working_folder && options.program.is_relative()
                            ? std::filesystem::absolute(options.program, absolute_error)
                            : options.program;
    if (absolute_error) {
        return fail(absolute_error.message());
    }
    std::string program = program_path.string();
    std::vector<std::string> argument_texts;
    argument_texts.push_back(program);
    argument_texts.insert(argument_texts.end(), options.args.begin(), options.args.end());
    auto argv = pointers_to(argument_texts);
    auto environment_texts = child_environment(options.extra_environment);
    auto envp = pointers_to(environment_texts);

    // A child starts with no signal blocked and with the signals whose ignoring the launcher
    // might have inherited or chosen back at their defaults, as a program started from a shell.
    SpawnAttributes attributes;
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(attributes.get(), &signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGCHLD);
    posix_spawnattr_setsigdefault(attributes.get(), &signals);
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // glibc reports a failed exec (missing file, no permission, not a program) here.
    if (int error = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                                envp.data());
        error != 0) {
        return fail(system_text(error));
    }
    return ChildProcess(pid, out_read.take(), err_read.take());
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)), reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        out_fd_ = std::exchange(other.out_fd_, -1);
        err_fd_ = std::exchange(other.err_fd_, -1);
        reaped_ = std::exchange(other.reaped_, true);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() {
    // Pipes first: a child still writing then ends on a broken pipe instead of waiting for us.
    for (int* fd : {&out_fd_, &err_fd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (pid_ > 0 && !reaped_) {
        (void)wait();
    }
    pid_ = -1;
}

[[nodiscard]] Result<CapturedOutput> ChildProcess::read_outputs() {
    CapturedOutput output;
    OwnedFd out(std::exchange(out_fd_, -1));
    OwnedFd err(std::exchange(err_fd_, -1));
    std::array<char, 65536> buffer{};
    while (out.get() >= 0 || err.get() >= 0) {
        std::array<pollfd, 2> fds = {{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(system_text(errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            auto& owner = i == 0 ? out : err;
            auto& sink = i == 0 ? output.out : output.err;
            ssize_t count = ::read(owner.get(), buffer.data(), buffer.size());
            if (count > 0) {
                sink.append(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0) {
                owner.reset();
            } else if (errno != EINTR && errno != EAGAIN) {
                return fail(system_text(errno));
            }
        }
    }
    return output;
}

[[nodiscard]] Result<int> ChildProcess::wait() {
    if (pid_ <= 0 || reaped_) {
        return fail(system_text(ECHILD));
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            int error = errno;
            reaped_ = true; // nothing left to reap
            return fail(system_text(error));
        }
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return status;
}

void make_executable_by_user(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) == 0) {
        (void)::chmod(file.c_str(), (info.st_mode & 07777) | S_IXUSR);
    }
}

std::string path_text(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

} // namespace tovrel::platform
