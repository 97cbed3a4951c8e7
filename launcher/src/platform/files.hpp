// Files, with paths in the system's own form so that names outside ASCII work (UTF-16 on
// Windows, where each path reaches the system in its extended-length form, so names are kept
// exactly). Every file is opened so that no started game or tool inherits it, and every
// failure carries the system's own code: an errno value on Linux, a Windows error code (in
// std::system_category) on Windows; system_text.hpp words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tovrel::platform {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// `mode` as fopen takes it ("rb", "wb", ...), for readers that need a C stream. Empty on
// failure, with `error` telling why.
[[nodiscard]] UniqueFile open_file(const std::filesystem::path& path, const char* mode,
                                   std::error_code& error);

// The same, where only whether it opened counts.
[[nodiscard]] UniqueFile open_file(const std::filesystem::path& path, const char* mode);

// Reads exactly `size` bytes at `offset`; false when the file is shorter or the read fails.
[[nodiscard]] bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size);

// The file's size in bytes, or none when it cannot be told.
[[nodiscard]] std::optional<std::uint64_t> file_size(std::FILE* file);

// A file read or written straight through the system's calls (no C stream in between, so a
// failed read or write is the system's own error, not the C run time's translation of it).
class File {
  public:
    [[nodiscard]] static std::expected<File, std::error_code>
    open_for_reading(const std::filesystem::path& path);
    // Creates the file, or empties one that is there.
    [[nodiscard]] static std::expected<File, std::error_code>
    create_for_writing(const std::filesystem::path& path);

    // No file open: closing does nothing.
    File() = default;
    File(File&& other) noexcept : native_(other.native_) { other.native_ = NONE; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    [[nodiscard]] bool is_open() const { return native_ != NONE; }

    // Up to `size` bytes into `bytes`; 0 at the end of the file.
    [[nodiscard]] std::expected<std::size_t, std::error_code> read(void* bytes, std::size_t size);
    // All `size` bytes, or the failure that stopped the write.
    [[nodiscard]] std::error_code write(const void* bytes, std::size_t size);
    // A failure here can mean written data never reached the file.
    [[nodiscard]] std::error_code close();

  private:
    // A descriptor on Linux, a HANDLE on Windows; both systems' "none" is -1.
    static constexpr std::intptr_t NONE = -1;
    explicit File(std::intptr_t native) : native_(native) {}
    std::intptr_t native_ = NONE;
};

// A path from UTF-8 text, whatever the system's own code page is.
[[nodiscard]] std::filesystem::path utf8_path(std::string_view text);

// The path as C libraries take file names that have no wide form (libzip reads them as UTF-8
// on Windows): the bytes as they are on Linux, UTF-8 on Windows.
[[nodiscard]] std::string library_path(const std::filesystem::path& path);

} // namespace tovrel::platform
