// Opening an archive whose UTF-8 flagged names hold malformed bytes: libzip refuses such an
// archive whole, while the launcher reads those names with U+FFFD in place of the bad bytes.
#pragma once

#include "core/result.hpp"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovrel::games {

// Each entry's UTF-8 flag (general-purpose bit 11), in central-directory order, and the file
// offsets of the bytes that hold it in the central and the local header.
struct ZipFlags {
    std::vector<bool> utf8;
    std::vector<std::uint64_t> flag_bytes; // ascending; only of entries that have the flag
};

// Reads the flags from the archive's own directory (ZIP64 included); fails when the directory
// is not where its end record says.
[[nodiscard]] Result<ZipFlags> read_zip_flags(const std::filesystem::path& archive);

// Opens the archive for reading through libzip with every UTF-8 flag read as clear, so that
// libzip hands over the stored name bytes for the launcher to decode; none with `error` set
// when libzip refuses it anyway.
[[nodiscard]] zip_t* open_with_flags_cleared(const std::filesystem::path& archive,
                                             std::vector<std::uint64_t> flag_bytes, int& error);

} // namespace tovrel::games
