// The archive's own directory, read with every offset, size and count checked against the file
// and the record it sits in: what libzip is not trusted to hold a hostile archive to (each
// entry's place and declared size), and the UTF-8 flags that libzip would refuse an archive for.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tovrel::games {

struct ZipDirectoryEntry {
    bool utf8 = false;                   // general-purpose flag bit 11
    std::uint64_t uncompressed_size = 0; // as the central directory declares it
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header = 0;  // offset of the entry's local header
    std::uint64_t data_end = 0;      // offset just past its compressed data
    std::uint64_t central_flags = 0; // offset of the flags' high byte in the central header
};

struct ZipDirectory {
    std::uint64_t offset = 0;               // where the central directory starts
    std::vector<ZipDirectoryEntry> entries; // in central-directory order
};

// Reads the central directory and each entry's local header. The reason of a failure is the
// part of the message after "invalid Zip archive: ".
[[nodiscard]] Result<ZipDirectory> read_zip_directory(std::FILE* archive);

// Refuses entries whose bytes (local header and data) overlap each other: with such entries an
// archive of any size can unpack to many times its size.
[[nodiscard]] Result<void> check_entries_apart(const ZipDirectory& directory);

} // namespace tovrel::games
