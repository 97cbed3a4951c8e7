// Packing a build folder into a ZIP archive.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tovrel::vantor {

// Zips every regular file under `folder` (names relative to it, "/" between components, Unix
// permissions kept) into `archive`. Gives the number of files, or the reason it failed.
std::expected<std::size_t, std::string> pack_folder(const std::filesystem::path& folder,
                                                    const std::filesystem::path& archive);

} // namespace tovrel::vantor
