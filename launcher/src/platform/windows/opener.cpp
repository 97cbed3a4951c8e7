// Opening an address with the shell's handler for its scheme.
#include "platform/opener.hpp"

#include "platform/windows/wide_text.hpp"

#include <shellapi.h>

#include <cstdint>

namespace tovrel::platform {

Result<void> open_with_default_handler(std::string_view url) {
    std::wstring address = windows::to_wide(url);
    HINSTANCE result =
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success; the others are old error numbers, with the reason also in
    // the thread's last error.
    if (reinterpret_cast<std::intptr_t>(result) <= 32) {
        DWORD error = GetLastError();
        return fail(error != 0 ? windows::error_text(error) : "could not open the address");
    }
    return {};
}

} // namespace tovrel::platform
