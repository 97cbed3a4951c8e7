// Folders and the operations on whole files and links: what a path is (with and without
// following links), creating a folder with its parents, listing one, removing a file, a link
// or a folder tree, renaming. Paths and failures as in files.hpp: names reach the system
// exactly as given, and each failure is the system's own code.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace tovrel::platform {

// A link is a symbolic link on Linux; on Windows a reparse point whose tag has the
// name-surrogate bit (symbolic links and junctions).
enum class FileKind { missing, file, folder, link, other };

enum class Links { follow, not_followed };

// Followed, a link is what it leads to, and one that leads nowhere is missing.
[[nodiscard]] std::expected<FileKind, std::error_code> file_kind(const std::filesystem::path& path,
                                                                 Links links);

// Following links; a path that cannot be queried is neither.
[[nodiscard]] bool is_file(const std::filesystem::path& path);
[[nodiscard]] bool is_folder(const std::filesystem::path& path);

// The file system's own number for what a path names (links followed), so that two paths to one
// folder are told from two folders without reading either path as text.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// None when the path cannot be queried.
[[nodiscard]] std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// The folder and every missing parent; a folder already there is no failure.
[[nodiscard]] std::error_code create_folders(const std::filesystem::path& path);

// The folder's entries ("." and ".." are none) in the order the system lists them.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::error_code>
list_folder(const std::filesystem::path& folder);

[[nodiscard]] std::error_code remove_file(const std::filesystem::path& path);

// The link itself, never what it leads to.
[[nodiscard]] std::error_code remove_link(const std::filesystem::path& path);

// A folder with everything in it; a link in its place goes itself, never what it leads to,
// and nothing behind a link inside the tree is touched. Anything else fails as the system's
// folder removal fails for it; a path that does not exist is no failure.
[[nodiscard]] std::error_code remove_folder_tree(const std::filesystem::path& path);

// Renames a file or folder, replacing a file of the new name that may be there.
[[nodiscard]] std::error_code rename_replacing(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

// Adds the Unix execute bits of `bits` (masked to 0111) to the file's mode; Windows has none to
// set. Failures are not reported: the start of the file tells.
void add_execute_bits(const std::filesystem::path& file, std::uint32_t bits);

} // namespace tovrel::platform
