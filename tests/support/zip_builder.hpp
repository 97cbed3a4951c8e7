// Writes real ZIP archives for tests with libzip, and damages them byte by byte where a test
// needs a broken one.
#pragma once

#include "platform/files.hpp"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrel::testing {

struct ZipEntrySpec {
    std::string name;                       // stored bytes, exactly
    std::string data;                       // ignored for folder entries
    bool folder = false;                    // added as a folder entry (libzip appends the "/")
    bool deflate = false;                   // deflate instead of stored
    std::optional<std::uint32_t> unix_mode; // full st_mode, type bits included
    std::optional<std::string> password;    // AES-256 encrypted with this password

    ZipEntrySpec deflated() const {
        auto copy = *this;
        copy.deflate = true;
        return copy;
    }
    ZipEntrySpec mode(std::uint32_t st_mode) const {
        auto copy = *this;
        copy.unix_mode = st_mode;
        return copy;
    }
    ZipEntrySpec encrypted(std::string with) const {
        auto copy = *this;
        copy.password = std::move(with);
        return copy;
    }
};

inline ZipEntrySpec file_entry(std::string name, std::string data) {
    ZipEntrySpec spec;
    spec.name = std::move(name);
    spec.data = std::move(data);
    return spec;
}
inline ZipEntrySpec folder_entry(std::string name) {
    ZipEntrySpec spec;
    spec.name = std::move(name);
    spec.folder = true;
    return spec;
}

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
    int error = 0;
    zip_t* archive =
        zip_open(platform::library_path(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("zip_open failed");
    }
    for (const auto& spec : entries) {
        zip_int64_t index = -1;
        zip_flags_t name_flags = ZIP_FL_ENC_GUESS;
        if (spec.folder) {
            index = zip_dir_add(archive, spec.name.c_str(), name_flags);
        } else {
            zip_source_t* source =
                zip_source_buffer(archive, spec.data.data(), spec.data.size(), 0);
            index = zip_file_add(archive, spec.name.c_str(), source, name_flags);
            if (index < 0) {
                zip_source_free(source);
            } else {
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                         spec.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
            }
        }
        if (index < 0) {
            std::string why = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("adding " + spec.name + ": " + why);
        }
        auto at = static_cast<zip_uint64_t>(index);
        if (spec.unix_mode) {
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, *spec.unix_mode << 16);
        }
        if (spec.password) {
            zip_file_set_encryption(archive, at, ZIP_EM_AES_256, spec.password->c_str());
        }
    }
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: the end record alone is one.
        zip_discard(archive);
        std::ofstream(path, std::ios::binary)
            << std::string("PK\x05\x06", 4) << std::string(18, '\0');
        return;
    }
    if (zip_close(archive) != 0) {
        std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("zip_close failed: " + why);
    }
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces every occurrence of `from` in the file with `to` (same length); how many there were.
inline int patch_bytes(const std::filesystem::path& path, const std::string& from,
                       const std::string& to) {
    auto bytes = read_bytes(path);
    int replaced = 0;
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
        bytes.replace(at, from.size(), to);
        ++replaced;
    }
    write_bytes(path, bytes);
    return replaced;
}

// The first entry's data starts after its local header, its name and its extra field.
inline std::size_t first_entry_data_offset(const std::string& archive_bytes) {
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(archive_bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(archive_bytes[at + 1])) << 8;
    };
    return 30 + u16(26) + u16(28);
}

// Archives laid out byte by byte, for damage that no writer would make: each record is written
// from the fields given, and nothing is checked.
struct RawRecord {
    std::string bytes;

    RawRecord& u16(std::uint64_t value) { return put(value, 2); }
    RawRecord& u32(std::uint64_t value) { return put(value, 4); }
    RawRecord& u64(std::uint64_t value) { return put(value, 8); }
    RawRecord& raw(const std::string& more) {
        bytes += more;
        return *this;
    }

  private:
    RawRecord& put(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
        }
        return *this;
    }
};

struct RawEntry {
    std::string name;
    std::string data; // as stored (already deflated for method 8)
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t uncompressed_size = 0;
    std::string central_extra;
    std::optional<std::uint64_t> central_offset; // where the central header says the entry is
    std::optional<std::uint32_t> central_compressed_size;
    std::optional<std::uint32_t> central_uncompressed_size;
};

inline std::string local_header(const RawEntry& entry) {
    return RawRecord{}
        .u32(0x04034b50)
        .u16(20)
        .u16(0)
        .u16(entry.method)
        .u16(0)
        .u16(0)
        .u32(entry.crc)
        .u32(entry.data.size())
        .u32(entry.uncompressed_size)
        .u16(entry.name.size())
        .u16(0)
        .raw(entry.name)
        .raw(entry.data)
        .bytes;
}

inline std::string central_header(const RawEntry& entry, std::uint64_t local_offset) {
    return RawRecord{}
        .u32(0x02014b50)
        .u16(20)
        .u16(20)
        .u16(0)
        .u16(entry.method)
        .u16(0)
        .u16(0)
        .u32(entry.crc)
        .u32(entry.central_compressed_size.value_or(static_cast<std::uint32_t>(entry.data.size())))
        .u32(entry.central_uncompressed_size.value_or(
            static_cast<std::uint32_t>(entry.uncompressed_size)))
        .u16(entry.name.size())
        .u16(entry.central_extra.size())
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(entry.central_offset.value_or(local_offset) & 0xFFFFFFFF)
        .raw(entry.name)
        .raw(entry.central_extra)
        .bytes;
}

inline std::string end_record(std::uint64_t entries, std::uint64_t directory_size,
                              std::uint64_t directory_offset) {
    return RawRecord{}
        .u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(entries)
        .u16(entries)
        .u32(directory_size)
        .u32(directory_offset)
        .u16(0)
        .bytes;
}

// Local headers with their data, then the central directory and a classic end record.
inline std::string raw_zip(const std::vector<RawEntry>& entries) {
    std::string bytes;
    std::vector<std::uint64_t> offsets;
    for (const auto& entry : entries) {
        offsets.push_back(bytes.size());
        bytes += local_header(entry);
    }
    const std::uint64_t directory_offset = bytes.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bytes += central_header(entries[i], offsets[i]);
    }
    return bytes + end_record(entries.size(), bytes.size() - directory_offset, directory_offset);
}

} // namespace tovrel::testing
