// What file_system.hpp asks the same way on every system.
#include "platform/file_system.hpp"

namespace tovrel::platform {

bool is_file(const std::filesystem::path& path) {
    auto kind = file_kind(path, Links::follow);
    return kind && *kind == FileKind::file;
}

bool is_folder(const std::filesystem::path& path) {
    auto kind = file_kind(path, Links::follow);
    return kind && *kind == FileKind::folder;
}

} // namespace tovrel::platform
