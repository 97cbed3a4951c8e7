// Files that must survive a crash whole: written to a temporary file, synced, then renamed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovrel::server {

// Replaces `path` with `bytes` so that a crash leaves either the old or the new content.
// Returns an empty text on success, else the system's reason.
std::string write_file_atomically(const std::filesystem::path& path, const std::string& bytes,
                                  unsigned mode = 0600);

// Makes a rename into `folder` durable.
void sync_folder(const std::filesystem::path& folder);

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

} // namespace tovrel::server
