// Unpacking a build archive into a folder: entry names judged the same on every platform, no
// entry written outside the destination, the reader's failures in the launcher's words.
#pragma once

#include "core/result.hpp"
#include "games/zip_names.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel::games {

// Unpacks every entry of the archive into `destination`, in central-directory order; the first
// failure ends the call. Only regular files and folders are ever created.
[[nodiscard]] Result<void> extract_zip(const std::filesystem::path& archive,
                                       const std::filesystem::path& destination);

// "zip entry escapes game dir: {}"
[[nodiscard]] std::string zip_escape_message(std::string_view entry_name);

// Where an entry of this name goes inside `destination`, or none when the name climbs out of
// it. Names are judged as Windows would: "\" separates like "/", and a drive letter, a UNC
// prefix, a rooted name or any ".." component is refused.
[[nodiscard]] std::optional<std::filesystem::path>
entry_target(const std::filesystem::path& destination, std::string_view entry_name);

} // namespace tovrel::games
