// The unpacker: the entries the directory reader checked, the escape rule, and the copy of each
// entry's data.
#include "games/zip_extract.hpp"

#include "core/ascii.hpp"
#include "games/zip_directory.hpp"
#include "games/zip_entry_data.hpp"
#include "platform/file_system.hpp"
#include "platform/files.hpp"
#include "platform/system_text.hpp"

#include <fmt/format.h>
#include <vector>

namespace tovrel::games {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t COPY_BUFFER_SIZE = 8192;

// The file-type bits of a Unix mode as ZIP archives store it (the high half of the external
// attributes); these are the archive format's values, not this system's.
constexpr std::uint32_t UNIX_TYPE_MASK = 0170000;
constexpr std::uint32_t UNIX_REGULAR = 0100000;
constexpr std::uint32_t UNIX_EXECUTE_BITS = 0111;
constexpr std::uint8_t ZIP_MADE_ON_UNIX = 3;

using platform::system_text;

// Components of a name split the Windows way; none when the name carries a root or a drive.
std::optional<std::vector<std::string_view>> name_components(std::string_view name) {
    auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!name.empty() && is_separator(name.front())) {
        return std::nullopt; // rooted, or a UNC or device prefix
    }
    if (name.size() >= 2 && name[1] == ':' && is_ascii_alpha(name[0])) {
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
void keep_execute_bits(const ZipEntry& entry, const fs::path& target) {
    if (entry.made_by_system != ZIP_MADE_ON_UNIX) {
        return;
    }
    const std::uint32_t mode = entry.external_attributes >> 16;
    const std::uint32_t type = mode & UNIX_TYPE_MASK;
    if ((type != 0 && type != UNIX_REGULAR) || (mode & UNIX_EXECUTE_BITS) == 0) {
        return; // a link or a device is written as a plain file and gets no bits from its mode
    }
    platform::add_execute_bits(target, mode & UNIX_EXECUTE_BITS);
}

// Copies the entry's data into the file at `target`; the reader holds it to its declared size.
[[nodiscard]] Result<void> write_entry(ZipEntryData& data, const ZipEntry& entry,
                                       const fs::path& target, std::vector<char>& buffer) {
    if (auto error = platform::create_folders(target.parent_path())) {
        return fail(system_text(error));
    }
    auto file = platform::File::create_for_writing(target);
    if (!file) {
        return fail(system_text(file.error()));
    }
    for (;;) {
        auto count = data.read(buffer);
        if (!count) {
            return fail(count.error());
        }
        if (*count == 0) {
            break;
        }
        if (auto error = file->write(buffer.data(), *count)) {
            return fail(system_text(error));
        }
    }
    if (auto error = file->close()) {
        return fail(system_text(error));
    }
    keep_execute_bits(entry, target);
    return {};
}

} // namespace

std::string zip_escape_message(std::string_view entry_name) {
    return fmt::format("zip entry escapes game dir: {}", entry_name);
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
    std::error_code open_error;
    platform::UniqueFile file = platform::open_file(archive_path, "rb", open_error);
    if (!file) {
        return fail(system_text(open_error));
    }
    auto directory = read_zip_directory(file.get());
    if (!directory) {
        return fail(directory.error());
    }
    if (auto apart = check_entries_apart(*directory); !apart) {
        return apart;
    }
    ZipEntryData data(file.get());
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    for (const ZipEntry& entry : directory->entries) {
        if (auto opened = data.open(entry); !opened) {
            return opened;
        }
        auto target = entry_target(destination, entry.name);
        if (!target) {
            return fail(zip_escape_message(entry.name));
        }
        if (entry.name.ends_with('/')) {
            if (auto error = platform::create_folders(*target)) {
                return fail(system_text(error));
            }
            continue;
        }
        if (auto written = write_entry(data, entry, *target, buffer); !written) {
            return written;
        }
    }
    return {};
}

} // namespace tovrel::games
