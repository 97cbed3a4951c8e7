// Files through fopen: Linux paths are bytes, taken as they are; "e" makes each one
// close-on-exec from the moment it is opened.
#include "platform/files.hpp"

#include <sys/stat.h>

#include <limits>
#include <string>

namespace tovrel::platform {

UniqueFile open_file(const std::filesystem::path& path, const char* mode) {
    const std::string close_on_exec = std::string(mode) + "e";
    return UniqueFile(std::fopen(path.c_str(), close_on_exec.c_str()));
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

std::filesystem::path utf8_path(std::string_view text) {
    return {text};
}

std::string library_path(const std::filesystem::path& path) {
    return path.native();
}

} // namespace tovrel::platform
