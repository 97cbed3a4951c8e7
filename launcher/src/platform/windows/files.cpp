// Files through _wfopen: paths stay UTF-16, so no name goes through the ANSI code page; "N"
// keeps each file from being inherited by a child process.
#include "platform/files.hpp"

#include "platform/windows/wide_text.hpp"

#include <io.h>

namespace tovrel::platform {

UniqueFile open_file(const std::filesystem::path& path, const char* mode) {
    const std::wstring no_inherit = windows::to_wide(mode) + L"N";
    return UniqueFile(_wfopen(path.c_str(), no_inherit.c_str()));
}

bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(bytes, 1, size, file) == size;
}

std::optional<std::uint64_t> file_size(std::FILE* file) {
    const __int64 size = _filelengthi64(_fileno(file));
    if (size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(windows::to_wide(text));
}

std::string library_path(const std::filesystem::path& path) {
    return windows::from_wide(path.native());
}

} // namespace tovrel::platform
