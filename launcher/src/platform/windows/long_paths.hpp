// The extended-length ("\\?\") form in which platform/windows hands every file path to the
// system, and Windows error codes as std::error_code: shared by the files of platform/windows.
#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tovrel::platform::windows {

// A Windows error code in the system category, where system_text finds its FormatMessageW text.
[[nodiscard]] inline std::error_code windows_error(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}
[[nodiscard]] inline std::error_code last_windows_error() {
    return windows_error(GetLastError());
}

// The path as "\\?\C:\..." or "\\?\UNC\server\share\...", which the system takes exactly as
// written: no trailing dots or blanks trimmed, no device names ("nul", "con") put in, no limit
// of 260 characters. "/" and "\" both separate; a relative path is taken from the current
// folder; "." and ".." are taken away as written. A name holding a character no Windows file
// name may hold ('<' '>' ':' '"' '|' '?' '*', a control character, NUL) fails with
// ERROR_INVALID_NAME, so ':' never reaches a file's alternate data stream.
[[nodiscard]] std::expected<std::wstring, std::error_code>
extended_path(const std::filesystem::path& path);

} // namespace tovrel::platform::windows
