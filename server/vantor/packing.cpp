// Folder to ZIP with libzip. Links are skipped: an archive holds files, and a link could point
// anywhere on the uploader's PC.
#include "packing.hpp"

#include "common/zip_writer.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace tovrel::vantor {

// Works in two passes, first listing the files and then writing them. The archive is opened only
// after the listing, so a new archive placed inside the folder does not pack itself.
std::expected<std::size_t, std::string> pack_folder(const std::filesystem::path& folder,
                                                    const std::filesystem::path& archive) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Tested before is_regular_file, which follows links and would accept a link to a file.
        if (entry->is_symlink(error)) {
            fmt::print(stderr, "vantor: skipping the link {}\n", entry->path().string());
            if (entry->is_directory(error)) {
                entry.disable_recursion_pending();
            }
            continue;
        }
        if (entry->is_regular_file(error)) {
            files.push_back(entry->path());
        }
    }
    if (error) {
        return std::unexpected(fmt::format("cannot read {}: {}", folder.string(), error.message()));
    }
    if (files.empty()) {
        return std::unexpected(fmt::format("{} holds no files", folder.string()));
    }
    // Directory iteration has no specified order; sorting gives the same entry order for the same
    // set of paths.
    std::sort(files.begin(), files.end());
    server::ZipWriter zip;
    // The ZipWriter calls return a message, and an empty one means success.
    if (auto failure = zip.open(archive); !failure.empty()) {
        return std::unexpected(failure);
    }
    for (const auto& file : files) {
        // The mask keeps the nine read, write and execute bits, such as 0755 for a start file, and
        // drops setuid, setgid and sticky.
        auto mode = static_cast<unsigned>(fs::status(file, error).permissions()) & 0777;
        std::string name = fs::relative(file, folder, error).generic_string();
        if (auto failure = zip.add_file(name, file, mode); !failure.empty()) {
            return std::unexpected(failure);
        }
    }
    // The count is returned only once finish() has succeeded too.
    if (auto failure = zip.finish(); !failure.empty()) {
        return std::unexpected(failure);
    }
    return files.size();
}

} // namespace tovrel::vantor
