// How the system words a file failure that a test provokes, where that differs between the
// systems: on Windows the system's own text for its error code (Wine's texts differ from
// Windows', so tests ask the system rather than spell them out).
#pragma once

#include "platform/system_text.hpp"

#include <string>
#include <system_error>

namespace tovrel::testing {

#if defined(_WIN32)
inline constexpr int WINDOWS_FILE_NOT_FOUND = 2;
inline constexpr int WINDOWS_PATH_NOT_FOUND = 3;
inline constexpr int WINDOWS_ACCESS_DENIED = 5;
inline constexpr int WINDOWS_INVALID_NAME = 123;
inline constexpr int WINDOWS_ALREADY_EXISTS = 183;
inline constexpr int WINDOWS_DIRECTORY = 267; // "the directory name is invalid": not a folder

inline std::string windows_text(int code) {
    return platform::system_text(std::error_code(code, std::system_category()));
}
// The form the cover upload gives: "{text} (os error {code})".
inline std::string windows_os_error(int code) {
    return platform::os_error_text(std::error_code(code, std::system_category()));
}
#endif

// The opening of a file that is not there, in a folder that is.
inline std::string missing_file_text() {
#if defined(_WIN32)
    return windows_text(WINDOWS_FILE_NOT_FOUND);
#else
    return "No such file or directory";
#endif
}

// A folder removal's refusal of something that is not a folder.
inline std::string not_a_folder_text() {
#if defined(_WIN32)
    return windows_text(WINDOWS_DIRECTORY);
#else
    return "Not a directory";
#endif
}

} // namespace tovrel::testing
