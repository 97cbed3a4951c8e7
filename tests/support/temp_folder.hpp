// A fresh, empty folder of the test's own under the system's temporary folder.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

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

} // namespace tovrel::testing
