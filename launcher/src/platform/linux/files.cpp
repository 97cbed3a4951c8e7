// Files through fopen and the POSIX calls: Linux paths are bytes, taken as they are; "e" and
// O_CLOEXEC make each one close-on-exec from the moment it is opened.
#include "platform/files.hpp"

#include "platform/linux/path_errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

namespace tovrel::platform {
namespace {

using linux_files::errno_error;
using linux_files::holds_nul;

// Handles files in two ways: stdio streams through open_file, read_at and file_size, and bare
// descriptors through File, which keeps its descriptor in native_. Both ways of opening a File go
// through open_descriptor, which refuses a NUL and adds O_CLOEXEC. Failures carry the errno value,
// except in read_at and file_size, which tell only that they failed.
std::expected<int, std::error_code> open_descriptor(const std::filesystem::path& path, int flags) {
    if (holds_nul(path)) {
        return std::unexpected(errno_error(EINVAL));
    }
    constexpr mode_t READ_WRITE_FOR_ALL = 0666; // narrowed by the umask, as fopen's files are
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, READ_WRITE_FOR_ALL);
    if (descriptor < 0) {
        return std::unexpected(errno_error(errno));
    }
    return descriptor;
}

} // namespace

UniqueFile open_file(const std::filesystem::path& path, const char* mode, std::error_code& error) {
    if (holds_nul(path)) {
        error = errno_error(EINVAL);
        // errno is set too, so a caller that reads it after a null return finds a reason just as
        // after a failed fopen.
        errno = EINVAL;
        return nullptr;
    }
    const std::string close_on_exec = std::string(mode) + "e";
    UniqueFile file(std::fopen(path.c_str(), close_on_exec.c_str()));
    if (!file) {
        error = errno_error(errno);
        return nullptr;
    }
    error.clear();
    return file;
}

bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size) {
    // Checked before the cast, since an offset above off_t's maximum would turn negative.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return false;
    }
    // A short read counts as failure: asking for 10 bytes where 4 remain gives false, though those
    // 4 may already be in the buffer.
    return std::fread(bytes, 1, size, file) == size;
}

std::optional<std::uint64_t> file_size(std::FILE* file) {
    struct stat status {};
    // Asks the descriptor beneath the stream, so the read position stays put and bytes still in
    // the stream's write buffer are not counted.
    if (fstat(fileno(file), &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::expected<File, std::error_code> File::open_for_reading(const std::filesystem::path& path) {
    auto descriptor = open_descriptor(path, O_RDONLY);
    if (!descriptor) {
        return std::unexpected(descriptor.error());
    }
    return File(*descriptor);
}

std::expected<File, std::error_code> File::create_for_writing(const std::filesystem::path& path) {
    auto descriptor = open_descriptor(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!descriptor) {
        return std::unexpected(descriptor.error());
    }
    return File(*descriptor);
}

std::expected<std::size_t, std::error_code> File::read(void* bytes, std::size_t size) {
    for (;;) {
        // May give fewer bytes than asked for, and 0 at the end of the file; only an interruption
        // by a signal is retried.
        const ssize_t got = ::read(static_cast<int>(native_), bytes, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return std::unexpected(errno_error(errno));
        }
    }
}

std::error_code File::write(const void* bytes, std::size_t size) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(native_), next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_error(errno);
        }
        if (written == 0) {
            return errno_error(EIO); // would otherwise be tried forever
        }
        // A partial write continues where it stopped: of 100 bytes with 60 written, the next round
        // offers the last 40.
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code File::close() {
    if (native_ == NONE) {
        return {};
    }
    const int descriptor = static_cast<int>(native_);
    // Cleared before the call, so a second close does nothing instead of closing a number the
    // system may have given out again.
    native_ = NONE;
    // Linux has released the descriptor even when close reports a failure: never retried.
    if (::close(descriptor) != 0) {
        return errno_error(errno);
    }
    return {};
}

std::filesystem::path utf8_path(std::string_view text) {
    return {text};
}

std::string library_path(const std::filesystem::path& path) {
    return path.native();
}

} // namespace tovrel::platform
