// The running executable, from the module file name of the process.
#include "platform/executable_path.hpp"

#include <windows.h>

#include <string>

namespace tovrel::platform {

std::optional<std::filesystem::path> running_executable() {
    // Long paths can exceed MAX_PATH: grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    while (buffer.size() <= 32768) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

} // namespace tovrel::platform
