// Files through CreateFileW on extended-length paths: names reach the file system exactly as
// given, no handle is inheritable, and failures keep Windows' own error codes. C streams for
// the readers that need one are made over such a handle.
#include "platform/files.hpp"

#include "platform/windows/long_paths.hpp"
#include "platform/windows/wide_text.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string_view>

namespace tovrel::platform {
namespace {

using windows::last_windows_error;
using windows::windows_error;

// Others may read, write, rename or delete a file while the launcher has it open, as with
// files the C run time opens (which lets them read and write).
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenRequest {
    DWORD access = 0;
    DWORD disposition = 0;
    int descriptor_flags = _O_BINARY;
};

// fopen's mode letters: "r" an existing file, "w" created or emptied, "a" created or kept and
// written at its end, "+" both reading and writing.
OpenRequest request_for(std::string_view mode) {
    OpenRequest request;
    const bool update = mode.find('+') != std::string_view::npos;
    switch (mode.empty() ? 'r' : mode.front()) {
    case 'w':
        request.access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
        request.disposition = CREATE_ALWAYS;
        break;
    case 'a':
        request.access = FILE_APPEND_DATA | (update ? GENERIC_READ : 0);
        request.disposition = OPEN_ALWAYS;
        request.descriptor_flags |= _O_APPEND;
        break;
    default:
        request.access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
        request.disposition = OPEN_EXISTING;
        if (!update) {
            request.descriptor_flags |= _O_RDONLY;
        }
        break;
    }
    return request;
}

std::expected<HANDLE, std::error_code> create_file(const std::filesystem::path& path, DWORD access,
                                                   DWORD disposition) {
    auto extended = windows::extended_path(path);
    if (!extended) {
        return std::unexpected(extended.error());
    }
    // No security attributes: the handle is not inheritable.
    HANDLE handle = CreateFileW(extended->c_str(), access, SHARE_ALL, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::unexpected(last_windows_error());
    }
    return handle;
}

HANDLE handle_of(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native); // NOLINT(performance-no-int-to-ptr)
}

// ReadFile and WriteFile take at most a DWORD at a time.
constexpr std::size_t LARGEST_CALL = std::size_t{1} << 30;

} // namespace

UniqueFile open_file(const std::filesystem::path& path, const char* mode, std::error_code& error) {
    const OpenRequest request = request_for(mode);
    auto handle = create_file(path, request.access, request.disposition);
    if (!handle) {
        error = handle.error();
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(*handle), request.descriptor_flags);
    if (descriptor == -1) {
        CloseHandle(*handle);
        error = windows_error(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        _close(descriptor);
        error = windows_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    error.clear();
    return UniqueFile(file);
}

bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(bytes, 1, size, file) == size;
}

std::optional<std::uint64_t> file_size(std::FILE* file) {
    const __int64 size = _filelengthi64(_fileno(file));
    if (size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

std::expected<File, std::error_code> File::open_for_reading(const std::filesystem::path& path) {
    auto handle = create_file(path, GENERIC_READ, OPEN_EXISTING);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    return File(reinterpret_cast<std::intptr_t>(*handle));
}

std::expected<File, std::error_code> File::create_for_writing(const std::filesystem::path& path) {
    auto handle = create_file(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    return File(reinterpret_cast<std::intptr_t>(*handle));
}

std::expected<std::size_t, std::error_code> File::read(void* bytes, std::size_t size) {
    DWORD got = 0;
    if (ReadFile(handle_of(native_), bytes, static_cast<DWORD>(std::min(size, LARGEST_CALL)), &got,
                 nullptr) == FALSE) {
        return std::unexpected(last_windows_error());
    }
    return got;
}

std::error_code File::write(const void* bytes, std::size_t size) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (WriteFile(handle_of(native_), next, static_cast<DWORD>(std::min(size, LARGEST_CALL)),
                      &written, nullptr) == FALSE) {
            return last_windows_error();
        }
        if (written == 0) {
            return windows_error(ERROR_WRITE_FAULT); // would otherwise be tried forever
        }
        next += written;
        size -= written;
    }
    return {};
}

std::error_code File::close() {
    if (native_ == NONE) {
        return {};
    }
    HANDLE handle = handle_of(native_);
    native_ = NONE;
    if (CloseHandle(handle) == FALSE) {
        return last_windows_error();
    }
    return {};
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(windows::to_wide(text));
}

std::string library_path(const std::filesystem::path& path) {
    return windows::from_wide(path.native());
}

} // namespace tovrel::platform
