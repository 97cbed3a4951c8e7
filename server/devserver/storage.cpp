// Atomic file replacement with POSIX calls (the rename is atomic within one file system).
#include "storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Replaces files by writing a temporary neighbour, syncing it, renaming it over the target and
// syncing the folder. The steps must keep this order, since each relies on the one before it
// having reached the disk. This counter and the process id keep the temporary names of concurrent
// writers apart.
std::atomic<unsigned> TEMPORARY_COUNTER{0};

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

} // namespace

void sync_folder(const std::filesystem::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

std::string write_file_atomically(const std::filesystem::path& path, const std::string& bytes,
                                  unsigned mode) {
    auto temporary = path;
    // The name is extended, not moved to another folder, because rename works only within one file
    // system. "state.json" becomes, for example, "state.json.tmp-4711-0".
    temporary += fmt::format(".tmp-{}-{}", ::getpid(), TEMPORARY_COUNTER.fetch_add(1));
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        return fmt::format("cannot create {}: {}", temporary.string(), std::strerror(errno));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // The reason is copied first because unlink may change errno.
            std::string reason = std::strerror(errno);
            ::unlink(temporary.c_str());
            return fmt::format("cannot write {}: {}", temporary.string(), reason);
        }
        written += static_cast<std::size_t>(count);
    }
    // Without the sync a crash after the rename could leave the new name on unfinished content.
    // release() gives up ownership, so the destructor does not close the descriptor again; if
    // fsync fails, the destructor still closes it.
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return fmt::format("cannot write {}: {}", temporary.string(), reason);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return fmt::format("cannot replace {}: {}", path.string(), reason);
    }
    sync_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    return {};
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file gives an empty text, not none.
    bytes << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return std::move(bytes).str();
}

} // namespace tovrel::server
