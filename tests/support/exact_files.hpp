// Files and folders under exactly their names, on Windows too, through the platform's own file
// calls: the C run time and std::filesystem there drop a name's trailing dots and blanks and
// take "nul" or "con" for devices, so they would read, list or remove some other file.
#pragma once

#include "platform/file_system.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tovrel::testing {

// What a folder holds, keyed by relative name with "/" between components: a folder's key ends
// with "/" and has an empty value, a file's value is its content, anything else is "?".
using ExactTree = std::map<std::string, std::string>;

// The whole file; none when it cannot be opened or read.
inline std::optional<std::string> read_exact(const std::filesystem::path& path) {
    auto file = platform::File::open_for_reading(path);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        auto got = file->read(buffer, sizeof buffer);
        if (!got) {
            return std::nullopt;
        }
        if (*got == 0) {
            return bytes;
        }
        bytes.append(buffer, *got);
    }
}

// Creates the file (and its folder) or empties it, then writes `bytes`; false on any failure.
inline bool write_exact(const std::filesystem::path& path, const std::string& bytes) {
    if (platform::create_folders(path.parent_path())) {
        return false;
    }
    auto file = platform::File::create_for_writing(path);
    return file && !file->write(bytes.data(), bytes.size()) && !file->close();
}

inline void add_exact_tree(const std::filesystem::path& folder, const std::string& prefix,
                           ExactTree& tree) {
    auto entries = platform::list_folder(folder);
    if (!entries) {
        tree[prefix + "?"] = "cannot be listed";
        return;
    }
    for (const auto& entry : *entries) {
        const std::string name = prefix + platform::path_text(entry.filename());
        auto kind = platform::file_kind(entry, platform::Links::not_followed);
        if (kind && *kind == platform::FileKind::folder) {
            tree[name + "/"] = "";
            add_exact_tree(entry, name + "/", tree);
        } else if (kind && *kind == platform::FileKind::file) {
            tree[name] = read_exact(entry).value_or("?");
        } else {
            tree[name] = "?";
        }
    }
}

inline ExactTree exact_tree(const std::filesystem::path& folder) {
    ExactTree tree;
    add_exact_tree(folder, "", tree);
    return tree;
}

// A test's folder with whatever names it holds; a folder that is not there is no failure.
inline void remove_exact(const std::filesystem::path& folder) {
    (void)platform::remove_folder_tree(folder);
}

} // namespace tovrel::testing
