// libzip reading the archive through the launcher's own file, with the UTF-8 flags hidden:
// libzip refuses an archive whose flagged names hold malformed bytes and guesses at the rest,
// while the launcher decodes each name itself by the flag its directory reader saw.
#pragma once

#include "platform/files.hpp"

#include <zip.h>

#include <cstdint>
#include <vector>

namespace tovrel::games {

// Opens the archive for reading through libzip from `file` (taken over), with the bit at each
// of the given offsets (the high bytes of flag fields holding bit 11) read as clear. None, with
// `error` set to libzip's code, when libzip refuses it.
[[nodiscard]] zip_t* open_with_flags_cleared(platform::UniqueFile file, std::uint64_t file_size,
                                             std::vector<std::uint64_t> flag_bytes, int& error);

} // namespace tovrel::games
