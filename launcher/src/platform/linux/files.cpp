// Files on POSIX: close-on-exec from the moment they are opened ("e"), 64-bit offsets.
#include "platform/files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace tovrel::platform {

File open_file(const std::filesystem::path& path, FileAccess access) {
    const char* mode = access == FileAccess::read ? "rbe" : "wbe";
    return File(std::fopen(path.c_str(), mode));
}

bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(bytes, 1, size, file) == size;
}

std::optional<std::uint64_t> file_size(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::string system_text(int error) {
    return std::strerror(error);
}

} // namespace tovrel::platform
