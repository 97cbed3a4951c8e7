// The test child program (tests/programs/test_child.cpp) placed where a test needs a game or a
// tool, with the script of steps it follows there.
#pragma once

#include "platform/platform.hpp"
#include "platform/system_text.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tovrel::testing {

// `name` with the executable suffix of this system ("my-game.exe" on Windows).
inline std::string executable_name(const std::string& name) {
    return name + std::string(platform::EXECUTABLE_SUFFIX);
}

// A copy of the child program at `path`, following `script` (its steps, one a line).
inline void place_child(const std::filesystem::path& path, const std::string& script) {
    namespace fs = std::filesystem;
    fs::create_directories(path.parent_path());
    const fs::path program = fs::path(TOVREL_BIN_DIR) / executable_name("tovrel-test-child");
    fs::copy_file(program, path, fs::copy_options::overwrite_existing);
    std::ofstream(fs::path(path).concat(".script"), std::ios::binary) << script << "\n";
}

// How the system words a start it refuses: an argument or variable it cannot take, and a file
// that is no program (on Linux a file without execute permission, on Windows one that is not a
// Windows program).
#if defined(_WIN32)
inline std::string invalid_argument_text() {
    return platform::system_text(
        std::error_code(87, std::system_category())); // ERROR_INVALID_PARAMETER
}
inline std::string not_a_program_text() {
    return platform::system_text(
        std::error_code(193, std::system_category())); // ERROR_BAD_EXE_FORMAT
}
#else
inline std::string invalid_argument_text() {
    return "Invalid argument";
}
inline std::string not_a_program_text() {
    return "Permission denied";
}
#endif

} // namespace tovrel::testing
