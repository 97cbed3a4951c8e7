// The one reader of a ZIP archive's structure (APPNOTE 6.3): the end records, the central
// directory and each local header, every offset, size and count checked against the file and
// the record it sits in. The extraction unpacks exactly the entries this reader checked.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tovrel::games {

inline constexpr std::uint16_t ZIP_STORED = 0;
inline constexpr std::uint16_t ZIP_DEFLATED = 8;

struct ZipEntry {
    std::string name;        // decoded (UTF-8 flag, Info-ZIP Unicode Path field, or CP437)
    std::uint16_t flags = 0; // general-purpose bit flag of the central header
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0; // as the central directory declares it
    std::uint8_t made_by_system = 0;     // the high byte of "version made by"
    std::uint32_t external_attributes = 0;
    std::uint64_t local_header = 0; // offset of the entry's local header
    std::uint64_t data_start = 0;   // offset of its compressed data, after the local header
    std::uint64_t data_end = 0;     // offset just past its compressed data

    // General-purpose bits 0 (encrypted), 6 (strong encryption) and 13 (masked local headers).
    [[nodiscard]] bool encrypted() const;
};

struct ZipDirectory {
    std::uint64_t offset = 0;      // where the central directory starts
    std::vector<ZipEntry> entries; // in central-directory order
};

// Reads the end records, the central directory and each entry's local header. A failure is
// the message the extraction gives: "invalid Zip archive: {reason}" for damage,
// "unsupported Zip archive: {reason}" for what this reader does not handle, "i/o error" when
// reading the file fails.
[[nodiscard]] Result<ZipDirectory> read_zip_directory(std::FILE* archive);

// Refuses entries whose bytes (local header and data) overlap each other: with such entries an
// archive of any size can unpack to many times its size. The failure is a message as above.
[[nodiscard]] Result<void> check_entries_apart(const ZipDirectory& directory);

} // namespace tovrel::games
