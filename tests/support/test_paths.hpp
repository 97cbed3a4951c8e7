// Paths in tests: a fresh folder of the test's own, and paths written the same on every platform.
#pragma once

#include "platform/files.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// Wine makes no symbolic links or junctions (reparse points): a case that needs one is skipped
// there, saying so.
#if defined(_WIN32)
#define TOVREL_SKIP_WITHOUT_LINKS()                                                                \
    GTEST_SKIP() << "needs a symbolic link or junction (a reparse point), which Wine cannot make"
#else
#define TOVREL_SKIP_WITHOUT_LINKS() static_cast<void>(0)
#endif

namespace tovrel::testing {

// "{prefix}-{random}" that did not exist before; the caller removes it.
inline std::filesystem::path make_temp_folder(std::string_view prefix) {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        name += '-';
        for (int i = 0; i < 12; ++i) {
            name += DIGITS[source() % (sizeof DIGITS - 1)];
        }
        auto folder = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            return std::filesystem::canonical(folder);
        }
    }
    throw std::runtime_error("no temporary folder");
}

// A relative path as UTF-8 text with "/" between its components, on Windows too.
inline std::string generic_text(const std::filesystem::path& path) {
    std::string text;
    for (const auto& component : path) {
        if (!text.empty()) {
            text += '/';
        }
        text += platform::path_text(component);
    }
    return text;
}

} // namespace tovrel::testing
