// Folders and whole files on Windows through the Win32 calls on extended-length paths, so that
// names are kept exactly and failures are Windows' own codes. Links are reparse points with
// the name-surrogate bit: taken away themselves (RemoveDirectoryW for one that stands for a
// folder, DeleteFileW otherwise), never entered.
#include "platform/file_system.hpp"

#include "platform/windows/long_paths.hpp"
#include "platform/windows/wide_text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {
namespace {

namespace fs = std::filesystem;
using windows::last_windows_error;
using windows::windows_error;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

class FindHandle {
  public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (valid()) {
            FindClose(handle_);
        }
    }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// What a path is without following it: its attributes, and whether it is a link.
struct OwnEntry {
    DWORD attributes = 0;
    bool link = false;
};

std::expected<DWORD, std::error_code> reparse_tag(const std::wstring& extended) {
    windows::OwnedHandle handle(
        CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
        return std::unexpected(last_windows_error());
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info) ==
        FALSE) {
        return std::unexpected(last_windows_error());
    }
    return info.ReparseTag;
}

// Missing when the path names nothing.
std::expected<std::optional<OwnEntry>, std::error_code> own_entry(const std::wstring& extended) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data) == FALSE) {
        const DWORD error = GetLastError();
        if (is_missing(error)) {
            return std::nullopt;
        }
        return std::unexpected(windows_error(error));
    }
    OwnEntry entry{data.dwFileAttributes, false};
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        auto tag = reparse_tag(extended);
        if (!tag) {
            return std::unexpected(tag.error());
        }
        entry.link = IsReparseTagNameSurrogate(*tag);
    }
    return entry;
}

// The attributes of what a link leads to; none when it leads nowhere.
std::expected<std::optional<DWORD>, std::error_code>
followed_attributes(const std::wstring& extended) {
    windows::OwnedHandle handle(CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    if (!handle.valid()) {
        const DWORD error = GetLastError();
        if (is_missing(error)) {
            return std::nullopt;
        }
        return std::unexpected(windows_error(error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle.get(), &info) == FALSE) {
        return std::unexpected(last_windows_error());
    }
    return info.dwFileAttributes;
}

FileKind kind_of(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return FileKind::other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::file;
}

std::error_code result_of(BOOL succeeded) {
    return succeeded != FALSE ? std::error_code() : last_windows_error();
}

std::error_code remove_link_at(const std::wstring& extended, DWORD attributes) {
    // A link that stands for a folder (a junction, a folder symbolic link) is a folder entry.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return result_of(RemoveDirectoryW(extended.c_str()));
    }
    return result_of(DeleteFileW(extended.c_str()));
}

struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
};

std::expected<std::vector<ListedEntry>, std::error_code> list_entries(std::wstring extended) {
    if (!extended.ends_with(L'\\')) {
        extended.push_back(L'\\');
    }
    extended.push_back(L'*');
    WIN32_FIND_DATAW data{};
    FindHandle find(FindFirstFileExW(extended.c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    std::vector<ListedEntry> entries;
    if (!find.valid()) {
        // Only a drive's root can be listed with nothing in it, not even "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return entries;
        }
        return std::unexpected(last_windows_error());
    }
    do {
        std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({std::wstring(name), data.dwFileAttributes, data.dwReserved0});
        }
    } while (FindNextFileW(find.get(), &data) != FALSE);
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        return std::unexpected(last_windows_error());
    }
    return entries;
}

// Everything in the folder, then the folder. The listing is complete before anything goes, so
// no removal runs under an open search of its own folder.
std::error_code remove_tree_at(const std::wstring& extended) {
    auto entries = list_entries(extended);
    if (!entries) {
        return entries.error();
    }
    for (const ListedEntry& entry : *entries) {
        const std::wstring child = extended + L"\\" + entry.name;
        const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          IsReparseTagNameSurrogate(entry.reparse_tag);
        std::error_code error;
        if (link) {
            error = remove_link_at(child, entry.attributes);
        } else if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = remove_tree_at(child);
        } else {
            error = result_of(DeleteFileW(child.c_str()));
        }
        if (error) {
            return error;
        }
    }
    return result_of(RemoveDirectoryW(extended.c_str()));
}

// Creates one folder; no failure when a folder is there already.
std::error_code create_one_folder(const std::wstring& extended) {
    if (CreateDirectoryW(extended.c_str(), nullptr) != FALSE) {
        return {};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        // A drive's root answers "access denied"; whatever is there counts if it is a folder.
        auto entry = own_entry(extended);
        if (entry && *entry && ((*entry)->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return {};
        }
    }
    return windows_error(error);
}

// The path's extended form, or the error that makes it unusable.
template <typename Use> std::error_code with_extended(const fs::path& path, Use use) {
    auto extended = windows::extended_path(path);
    if (!extended) {
        return extended.error();
    }
    return use(*extended);
}

} // namespace

std::expected<FileKind, std::error_code> file_kind(const fs::path& path, Links links) {
    auto extended = windows::extended_path(path);
    if (!extended) {
        return std::unexpected(extended.error());
    }
    auto entry = own_entry(*extended);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (!*entry) {
        return FileKind::missing;
    }
    if (!(*entry)->link) {
        return kind_of((*entry)->attributes);
    }
    if (links == Links::not_followed) {
        return FileKind::link;
    }
    auto followed = followed_attributes(*extended);
    if (!followed) {
        return std::unexpected(followed.error());
    }
    return *followed ? kind_of(**followed) : FileKind::missing;
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
    auto extended = windows::extended_path(path);
    if (!extended) {
        return std::nullopt;
    }
    // Backup semantics open a folder too; without the reparse-point flag a link is followed.
    windows::OwnedHandle handle(CreateFileW(extended->c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.valid() || GetFileInformationByHandle(handle.get(), &info) == FALSE) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::error_code create_folders(const fs::path& path) {
    return with_extended(path, [&](const std::wstring& extended) -> std::error_code {
        std::error_code error = create_one_folder(extended);
        if (!error || !is_missing(static_cast<DWORD>(error.value()))) {
            return error;
        }
        // A parent is missing: made first, from the top down, then the folder itself.
        const fs::path parent = path.parent_path();
        if (parent.empty() || parent == path) {
            return error;
        }
        if (auto parent_error = create_folders(parent)) {
            return parent_error;
        }
        return create_one_folder(extended);
    });
}

std::expected<std::vector<fs::path>, std::error_code> list_folder(const fs::path& folder) {
    auto extended = windows::extended_path(folder);
    if (!extended) {
        return std::unexpected(extended.error());
    }
    auto entries = list_entries(*extended);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    // Each name is appended as it was listed, never read as a path of its own.
    std::wstring base = folder.native();
    if (!base.empty() && !base.ends_with(L'\\') && !base.ends_with(L'/')) {
        base.push_back(L'\\');
    }
    std::vector<fs::path> listed;
    listed.reserve(entries->size());
    for (const ListedEntry& entry : *entries) {
        listed.emplace_back(base + entry.name);
    }
    return listed;
}

std::error_code remove_file(const fs::path& path) {
    return with_extended(path, [](const std::wstring& extended) {
        return result_of(DeleteFileW(extended.c_str()));
    });
}

std::error_code remove_link(const fs::path& path) {
    return with_extended(path, [](const std::wstring& extended) -> std::error_code {
        const DWORD attributes = GetFileAttributesW(extended.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return last_windows_error();
        }
        return remove_link_at(extended, attributes);
    });
}

std::error_code remove_folder_tree(const fs::path& path) {
    return with_extended(path, [](const std::wstring& extended) -> std::error_code {
        auto entry = own_entry(extended);
        if (!entry) {
            return entry.error();
        }
        if (!*entry) {
            return {};
        }
        if ((*entry)->link) {
            return remove_link_at(extended, (*entry)->attributes);
        }
        if (((*entry)->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return remove_tree_at(extended);
        }
        // Not a folder: the system's folder removal refuses it, in its own words.
        return result_of(RemoveDirectoryW(extended.c_str()));
    });
}

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    return with_extended(from, [&](const std::wstring& extended_from) {
        return with_extended(to, [&](const std::wstring& extended_to) {
            return result_of(
                MoveFileExW(extended_from.c_str(), extended_to.c_str(), MOVEFILE_REPLACE_EXISTING));
        });
    });
}

void add_execute_bits(const fs::path&, std::uint32_t) {
    // Windows starts a program by its name and contents; there is no execute bit to set.
}

} // namespace tovrel::platform
