// Files opened through the C library, with paths in the system's own form, so file names
// outside ASCII work (UTF-16 on Windows). Every file is opened so that no started game or tool
// inherits it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// `mode` as fopen takes it ("rb", "wb", ...); the file is never inherited by a child process.
// Empty on failure, with errno telling why.
[[nodiscard]] UniqueFile open_file(const std::filesystem::path& path, const char* mode);

// Reads exactly `size` bytes at `offset`; false when the file is shorter or the read fails.
[[nodiscard]] bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size);

// The file's size in bytes, or none when it cannot be told.
[[nodiscard]] std::optional<std::uint64_t> file_size(std::FILE* file);

// A path from UTF-8 text, whatever the system's own code page is.
[[nodiscard]] std::filesystem::path utf8_path(std::string_view text);

// The path as C libraries take file names that have no wide form (libzip reads them as UTF-8
// on Windows): the bytes as they are on Linux, UTF-8 on Windows.
[[nodiscard]] std::string library_path(const std::filesystem::path& path);

} // namespace tovrel::platform
