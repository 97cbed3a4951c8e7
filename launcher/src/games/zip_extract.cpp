// The unpacker over libzip: name decoding, the escape rule, and the copy of each entry.
#include "games/zip_extract.hpp"

#include "core/utf8.hpp"

#include "games/zip_directory.hpp"
#include "games/zip_source.hpp"
#include "platform/files.hpp"
#include "platform/system_text.hpp"

#include <unicode/unistr.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <vector>
#include <zlib.h>

namespace tovrel::games {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t COPY_BUFFER_SIZE = 8192;

// The upper half of code page 437; the lower half is ASCII.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The file-type bits of a Unix mode as ZIP archives store it (the high half of the external
// attributes); these are the archive format's values, not this system's.
constexpr std::uint32_t UNIX_TYPE_MASK = 0170000;
constexpr std::uint32_t UNIX_REGULAR = 0100000;
constexpr std::uint32_t UNIX_EXECUTE_BITS = 0111;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileCloser>;

using platform::system_text;

std::string libzip_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The reader's failure while reading the directory or opening an entry.
std::string archive_failure(int code) {
    switch (code) {
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_OPEN:
    case ZIP_ER_MEMORY:
        return "i/o error";
    case ZIP_ER_MULTIDISK:
        return "unsupported Zip archive: Support for multi-disk files is not implemented";
    case ZIP_ER_COMPNOTSUPP:
        return "unsupported Zip archive: Compression method not supported";
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return "unsupported Zip archive: Password required to decrypt file";
    case ZIP_ER_ENCRNOTSUPP:
        return "unsupported Zip archive: Encryption method not supported";
    default:
        return "invalid Zip archive: " + libzip_text(code);
    }
}

// The reader's failure while streaming an entry's data.
std::string read_failure(zip_file_t* entry) {
    zip_error_t* error = zip_file_get_error(entry);
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC:
        return "Invalid checksum";
    case ZIP_ER_ZLIB:
        return zip_error_code_system(error) == Z_BUF_ERROR ? "incomplete deflate stream"
                                                           : "corrupt deflate stream";
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EOF:
        return "incomplete deflate stream";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return "i/o error";
    default:
        return "invalid Zip archive: " + std::string(zip_error_strerror(error));
    }
}

// The stored name bytes, decoded by the entry's own flag: UTF-8 or code page 437.
std::string entry_name(zip_t* archive, zip_uint64_t index, bool utf8) {
    // The flags were hidden from libzip, so it hands over the stored bytes as they are.
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) {
        return {};
    }
    return utf8 ? decode_utf8_lossy(raw) : decode_cp437(raw);
}

// The archive's directory, read and checked by the launcher before libzip sees the file, and
// libzip opened over the same file with the UTF-8 flags hidden.
struct OpenArchive {
    ZipDirectory directory;
    ZipArchive archive;
};

[[nodiscard]] Result<OpenArchive> open_archive(platform::UniqueFile file) {
    auto size = platform::file_size(file.get());
    auto directory = read_zip_directory(file.get());
    if (!size || !directory) {
        return fail(
            "invalid Zip archive: " +
            (directory ? std::string("the archive's size cannot be told") : directory.error()));
    }
    if (auto apart = check_entries_apart(*directory); !apart) {
        return fail("invalid Zip archive: " + apart.error());
    }
    std::vector<std::uint64_t> flag_bytes;
    for (const ZipDirectoryEntry& entry : directory->entries) {
        if (entry.utf8) {
            flag_bytes.push_back(entry.central_flags);
            flag_bytes.push_back(entry.local_header + 7); // the local header's flags, high byte
        }
    }
    int error = 0;
    ZipArchive archive(
        open_with_flags_cleared(std::move(file), *size, std::move(flag_bytes), error));
    if (!archive) {
        return fail(archive_failure(error));
    }
    if (zip_get_num_entries(archive.get(), 0) !=
        static_cast<zip_int64_t>(directory->entries.size())) {
        return fail(std::string("invalid Zip archive: the entry count differs between readers"));
    }
    return OpenArchive{std::move(*directory), std::move(archive)};
}

// Components of a name split the Windows way; none when the name carries a root or a drive.
std::optional<std::vector<std::string_view>> name_components(std::string_view name) {
    auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!name.empty() && is_separator(name.front())) {
        return std::nullopt; // rooted, or a UNC or device prefix
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return std::nullopt; // a drive, with or without a root after it
    }
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) {
            ++end;
        }
        components.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool starts_with_components(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (p == path.end() || *p != *q) {
            return false;
        }
    }
    return true;
}

// Makes a file executable for whoever may read it when the archive marked it executable;
// everything else about its mode stays as the system made it.
void keep_execute_bits(zip_t* archive, zip_uint64_t index, const fs::path& target) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX) {
        return;
    }
    std::uint32_t mode = attributes >> 16;
    std::uint32_t type = mode & UNIX_TYPE_MASK;
    if ((type != 0 && type != UNIX_REGULAR) || (mode & UNIX_EXECUTE_BITS) == 0) {
        return; // a link or a device is written as a plain file and gets no bits from its mode
    }
    std::error_code ignored;
    fs::permissions(target, static_cast<fs::perms>(mode & UNIX_EXECUTE_BITS), fs::perm_options::add,
                    ignored);
}

// "invalid Zip archive: entry {} is larger than its header says"
std::string larger_than_declared(std::string_view name) {
    return fmt::format("invalid Zip archive: entry {} is larger than its header says", name);
}

// Copies the entry's data into the file at `target`, never more than the directory declared.
[[nodiscard]] Result<void> write_entry(zip_t* archive, zip_uint64_t index, zip_file_t* entry,
                                       std::string_view name, std::uint64_t declared_size,
                                       const fs::path& target, std::vector<char>& buffer) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return fail(system_text(error));
    }
    platform::UniqueFile file = platform::open_file(target, "wb");
    if (!file) {
        return fail(system_text(errno));
    }
    // The buffer is ours, so stdio adds no second one.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::uint64_t written = 0;
    for (;;) {
        zip_int64_t count = zip_fread(entry, buffer.data(), buffer.size());
        if (count < 0) {
            return fail(read_failure(entry));
        }
        if (count == 0) {
            break;
        }
        auto size = static_cast<std::size_t>(count);
        // Inflating may yield far more than the header says; nothing past it is written.
        if (size > declared_size - written) {
            return fail(larger_than_declared(name));
        }
        if (std::fwrite(buffer.data(), 1, size, file.get()) != size) {
            return fail(system_text(errno));
        }
        written += size;
    }
    if (std::fclose(file.release()) != 0) {
        return fail(system_text(errno));
    }
    keep_execute_bits(archive, index, target);
    return {};
}

} // namespace

std::string zip_escape_message(std::string_view entry_name) {
    return fmt::format("zip entry escapes game dir: {}", entry_name);
}

std::string decode_utf8_lossy(std::string_view bytes) {
    return utf8_lossy(bytes);
}

std::string decode_cp437(std::string_view bytes) {
    icu::UnicodeString text;
    for (unsigned char byte : bytes) {
        text.append(byte < 0x80 ? static_cast<char16_t>(byte) : CP437_HIGH[byte - 0x80]);
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::optional<fs::path> entry_target(const fs::path& destination, std::string_view entry_name) {
    // A NUL would cut the path short where the system reads it, so such a name could land
    // somewhere the checks below never saw.
    if (entry_name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    auto components = name_components(entry_name);
    if (!components) {
        return std::nullopt;
    }
    fs::path target = destination;
    for (auto component : *components) {
        if (component == "..") {
            return std::nullopt;
        }
        if (component.empty() || component == ".") {
            continue;
        }
        target /= platform::utf8_path(component);
    }
    if (!starts_with_components(target.lexically_normal(), destination.lexically_normal())) {
        return std::nullopt;
    }
    return target;
}

[[nodiscard]] Result<void> extract_zip(const fs::path& archive_path, const fs::path& destination) {
    platform::UniqueFile file = platform::open_file(archive_path, "rb");
    if (!file) {
        return fail(system_text(errno));
    }
    auto opened = open_archive(std::move(file));
    if (!opened) {
        return fail(opened.error());
    }
    zip_t* archive = opened->archive.get();
    const std::vector<ZipDirectoryEntry>& entries = opened->directory.entries;
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        ZipEntry entry(zip_fopen_index(archive, index, 0));
        if (!entry) {
            return fail(archive_failure(zip_error_code_zip(zip_get_error(archive))));
        }
        std::string name = entry_name(archive, index, entries[i].utf8);
        auto target = entry_target(destination, name);
        if (!target) {
            return fail(zip_escape_message(name));
        }
        if (name.ends_with('/')) {
            std::error_code error;
            fs::create_directories(*target, error);
            if (error) {
                return fail(system_text(error));
            }
            continue;
        }
        if (auto written = write_entry(archive, index, entry.get(), name,
                                       entries[i].uncompressed_size, *target, buffer);
            !written) {
            return written;
        }
    }
    return {};
}

} // namespace tovrel::games
