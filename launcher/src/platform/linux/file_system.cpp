// Folders and whole files on Linux through std::filesystem, whose failures are errno values;
// symlink_status wherever a link must not be followed.
#include "platform/file_system.hpp"

#include "platform/linux/path_errors.hpp"

#include <sys/stat.h>

namespace tovrel::platform {
namespace {

namespace fs = std::filesystem;
using linux_files::errno_error;
using linux_files::holds_nul;

// Looks up, creates, lists, renames and removes files and folders through the error_code forms of
// std::filesystem, so system failures come back as values. A path holding a NUL is refused before
// a lookup, listing, removal or rename starts. file_kind turns a status into a FileKind through
// kind_of, and remove_folder_tree asks file_kind first to decide whether there is a tree to
// remove.
FileKind kind_of(const fs::file_status& status) {
    switch (status.type()) {
    case fs::file_type::not_found:
        return FileKind::missing;
    case fs::file_type::regular:
        return FileKind::file;
    case fs::file_type::directory:
        return FileKind::folder;
    case fs::file_type::symlink:
        return FileKind::link;
    default:
        return FileKind::other;
    }
}

} // namespace

std::expected<FileKind, std::error_code> file_kind(const fs::path& path, Links links) {
    if (holds_nul(path)) {
        return std::unexpected(errno_error(EINVAL));
    }
    std::error_code error;
    const fs::file_status status =
        links == Links::follow ? fs::status(path, error) : fs::symlink_status(path, error);
    // A missing file is reported with its error as well; it is an answer, not a failure.
    if (status.type() == fs::file_type::not_found) {
        return FileKind::missing;
    }
    if (error) {
        return std::unexpected(error);
    }
    return kind_of(status);
}

// stat follows links, so a link and its target give the same identity. Device and inode are needed
// together, since inode numbers repeat across file systems.
std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat status {};
    if (holds_nul(path) || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

std::error_code create_folders(const fs::path& path) {
    if (holds_nul(path)) {
        return errno_error(EINVAL);
    }
    std::error_code error;
    // A folder that already exists is not an error.
    fs::create_directories(path, error);
    return error;
}

std::expected<std::vector<fs::path>, std::error_code> list_folder(const fs::path& folder) {
    if (holds_nul(folder)) {
        return std::unexpected(errno_error(EINVAL));
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    std::vector<fs::path> listed;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        listed.push_back(entries->path());
    }
    // A failure midway drops the entries gathered so far, so the caller gets the full list or an
    // error.
    if (error) {
        return std::unexpected(error);
    }
    return listed;
}

std::error_code remove_file(const fs::path& path) {
    if (holds_nul(path)) {
        return errno_error(EINVAL);
    }
    std::error_code error;
    // remove returns false without an error when nothing was there; that case becomes ENOENT.
    if (!fs::remove(path, error) && !error) {
        return errno_error(ENOENT);
    }
    return error;
}

std::error_code remove_link(const fs::path& path) {
    return remove_file(path);
}

std::error_code remove_folder_tree(const fs::path& path) {
    auto kind = file_kind(path, Links::not_followed);
    if (!kind) {
        return kind.error();
    }
    switch (*kind) {
    case FileKind::missing:
        // A tree already gone counts as done, unlike in remove_file, which reports ENOENT.
        return {};
    case FileKind::folder:
    case FileKind::link: {
        // remove_all takes a link itself away and never follows one inside the tree.
        std::error_code error;
        fs::remove_all(path, error);
        return error;
    }
    default:
        return errno_error(ENOTDIR);
    }
}

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    if (holds_nul(from) || holds_nul(to)) {
        return errno_error(EINVAL);
    }
    std::error_code error;
    // An existing target file is replaced in one step, but only within one file system; across two
    // the call fails.
    fs::rename(from, to, error);
    return error;
}

void add_execute_bits(const fs::path& file, std::uint32_t bits) {
    constexpr std::uint32_t EXECUTE_BITS = 0111;
    std::error_code ignored;
    // The mask lets only execute bits through: 0755 adds 0111 and 0644 adds nothing. Bits already
    // set stay.
    fs::permissions(file, static_cast<fs::perms>(bits & EXECUTE_BITS), fs::perm_options::add,
                    ignored);
}

} // namespace tovrel::platform
