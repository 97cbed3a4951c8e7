// Child processes: starting a program with a working folder and extra environment variables,
// its outputs captured or inherited, and waiting for it to end.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrel::platform {

// What a started program's standard streams are connected to. Either way the program gets
// those three and no other descriptor or handle of the launcher's.
enum class ChildStreams {
    // Standard input, output and error are the launcher's own.
    inherit,
    // Standard input reads the null device; standard output and error each go into a pipe of
    // their own, read with ChildProcess::read_outputs.
    capture,
};

struct SpawnOptions {
    std::filesystem::path program;
    // The arguments after the program itself, each passed as one argument.
    std::vector<std::string> args;
    // None: the child runs in the launcher's current folder.
    std::optional<std::filesystem::path> working_folder;
    // Set in order over the launcher's own environment; a variable of the same name is replaced.
    std::vector<std::pair<std::string, std::string>> extra_environment;
    ChildStreams streams = ChildStreams::inherit;
};

struct CapturedOutput {
    std::string out;
    std::string err;
};

// One started child. Moving hands the child over (a watcher thread takes it); the last owner
// closes the pipes and, when nobody waited for the child, reaps it so no zombie is left behind.
class ChildProcess {
  public:
    // The failure is the system's description of why the program could not be started; a
    // program, argument or variable holding a NUL byte is refused as an invalid argument.
    [[nodiscard]] static Result<ChildProcess> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Reads both captured outputs to their ends at the same time, so a child that writes much
    // to one of them never blocks on the other. Only for ChildStreams::capture; once.
    [[nodiscard]] Result<CapturedOutput> read_outputs();

    // Waits without a time limit until the child has ended: its exit status, or 128 plus the
    // signal that ended it. The failure is the system's description of the error.
    [[nodiscard]] Result<int> wait();

    [[nodiscard]] int id() const { return pid_; }

  private:
    ChildProcess(int pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
    void release();

    int pid_ = -1;
    // The pipes' reading ends: descriptors on Linux, kernel handles on Windows (which the
    // system keeps within 32 bits so that they can be passed as such).
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool reaped_ = false;
    // The process handle on Windows, through which it is waited for; unused on Linux.
    std::intptr_t process_handle_ = 0;
};

// Adds execute permission for the file's owner (following links), so a build packed where
// permissions are not kept still starts. Failures are left to the start to report.
void make_executable_by_user(const std::filesystem::path& file);

// A path as text, with whatever text cannot hold replaced by U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

} // namespace tovrel::platform
