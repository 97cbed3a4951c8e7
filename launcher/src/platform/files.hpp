// Files the launcher opens itself. Every one is opened so that no started game or tool
// inherits it, and the system's own text for a failure is at hand in one form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovrel::platform {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class FileAccess {
    read,          // an existing file, from its start, with random access
    write_truncate // created, or emptied when it exists
};

// The open file, or none with errno telling why.
[[nodiscard]] File open_file(const std::filesystem::path& path, FileAccess access);

// Reads exactly `size` bytes at `offset`; false when the file is shorter or the read fails.
[[nodiscard]] bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size);

// The file's size in bytes, or none when it cannot be told.
[[nodiscard]] std::optional<std::uint64_t> file_size(std::FILE* file);

// The system's description of an errno value, as the system words it.
[[nodiscard]] std::string system_text(int error);

} // namespace tovrel::platform
