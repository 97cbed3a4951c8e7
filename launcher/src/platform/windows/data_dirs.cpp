// The roaming application-data folder of the current user.
#include "platform/data_dirs.hpp"

#include "platform/files.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace tovrel::platform {

std::optional<std::filesystem::path> app_data_dir(std::string_view app_id) {
    PWSTR folder = nullptr;
    HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    std::optional<std::filesystem::path> dir;
    if (SUCCEEDED(result) && folder != nullptr && folder[0] != L'\0') {
        dir = std::filesystem::path(folder) / utf8_path(app_id);
    }
    // The system allocates the text even when the call fails.
    CoTaskMemFree(folder);
    return dir;
}

} // namespace tovrel::platform
