// install_game and uninstall_game: the refusals, the staging folder and the swap.
#include "games/install.hpp"

#include "core/ascii.hpp"
#include "core/game_lists.hpp"
#include "games/folders.hpp"
#include "games/zip_extract.hpp"
#include "platform/file_system.hpp"
#include "platform/system_text.hpp"

#include <fmt/format.h>

#include <vector>

namespace tovrel::games {

namespace {

namespace fs = std::filesystem;
using platform::system_text;

// The root with one spelling of the separator (Windows has two) and the drive letter in one
// case; a network root's server name is compared as written.
fs::path::string_type root_of(const fs::path& path) {
    auto root = path.root_name().native();
    for (auto& c : root) {
        if (c == '/') {
            c = fs::path::preferred_separator;
        }
    }
    if (root.size() == 2 && root[1] == ':') {
        root[0] = ascii_lower(root[0]);
    }
    if (path.has_root_directory()) {
        root.push_back(fs::path::preferred_separator);
    }
    return root;
}

std::vector<fs::path::string_type> significant_components(const fs::path& path) {
    std::vector<fs::path::string_type> components{root_of(path)};
    for (const auto& component : path.relative_path()) {
        const auto& text = component.native();
        // The iterator yields "" for a trailing separator; a leading "." still names where a
        // relative path starts from, so only inner ones are dropped.
        if (text.empty() || (component == "." && components.size() > 1)) {
            continue;
        }
        components.push_back(text);
    }
    return components;
}

// Takes the game off INSTALLING_GAMES however the install ends.
class InstallingEntry {
  public:
    explicit InstallingEntry(std::string folder_name) : folder_name_(std::move(folder_name)) {
        INSTALLING_GAMES.append_unless_present(folder_name_);
    }
    ~InstallingEntry() { INSTALLING_GAMES.remove_all(folder_name_); }
    InstallingEntry(const InstallingEntry&) = delete;
    InstallingEntry& operator=(const InstallingEntry&) = delete;

  private:
    std::string folder_name_;
};

// Removes the staging folder when it goes out of scope before the unpack succeeded.
class StagingUnpack {
  public:
    explicit StagingUnpack(fs::path staging) : staging_(std::move(staging)) {}
    ~StagingUnpack() {
        if (!succeeded_) {
            (void)platform::remove_folder_tree(staging_);
        }
    }
    StagingUnpack(const StagingUnpack&) = delete;
    StagingUnpack& operator=(const StagingUnpack&) = delete;
    void succeeded() { succeeded_ = true; }

  private:
    fs::path staging_;
    bool succeeded_ = false;
};

[[nodiscard]] Result<void> unpack_into_place(const fs::path& zip_path, const fs::path& staging,
                                             const fs::path& game_folder) {
    // A folder or a link at these paths goes, a link that leads nowhere included (it would
    // block the folder that takes its place); a link is removed itself, never what it points
    // to, and a plain file is refused as a folder removal refuses it.
    if (auto error = platform::remove_folder_tree(staging)) {
        return fail(system_text(error));
    }
    if (auto error = platform::create_folders(staging)) {
        return fail(system_text(error));
    }
    {
        // Whichever way the unpack ends short of success, a failure or an exception, the half
        // written staging folder goes with it.
        StagingUnpack unpacking(staging);
        if (auto unpacked = extract_zip(zip_path, staging); !unpacked) {
            return unpacked;
        }
        unpacking.succeeded();
    }
    // Only now that the new build is complete does the old one go.
    if (auto error = platform::remove_folder_tree(game_folder)) {
        return fail(fmt::format("could not remove the old version: {}", system_text(error)));
    }
    if (auto error = platform::rename_replacing(staging, game_folder)) {
        return fail(system_text(error));
    }
    return {};
}

} // namespace

bool same_folder(const fs::path& a, const fs::path& b) {
    return significant_components(a) == significant_components(b);
}

[[nodiscard]] Result<void> install_game(const AppHandle& app, const fs::path& zip_path,
                                        std::string_view game_name) {
    auto data = data_folder(app);
    if (!zip_path.has_parent_path() || !same_folder(zip_path.parent_path(), data)) {
        return fail(std::string(NOT_OUR_DOWNLOAD));
    }
    auto folder_name = game_folder_name(game_name);
    if (RUNNING_GAMES.contains(folder_name)) {
        return fail(fmt::format("{} is running: close it before updating", game_name));
    }
    Result<void> installed;
    {
        InstallingEntry installing(folder_name);
        auto games = data / "games";
        installed =
            unpack_into_place(zip_path, games / (folder_name + ".new"), games / folder_name);
    }
    if (installed) {
        (void)platform::remove_file(zip_path);
    }
    return installed;
}

[[nodiscard]] Result<std::string> uninstall_game(const AppHandle& app, std::string_view game_name) {
    auto games = data_folder(app) / "games";
    auto folder_name = game_folder_name(game_name);
    auto game_folder = games / folder_name;
    if (folder_name.empty() || same_folder(game_folder, games)) {
        return fail(fmt::format("bad game name: {}", game_name));
    }
    if (RUNNING_GAMES.contains(folder_name)) {
        return fail(fmt::format("{} is running: close it before uninstalling", game_name));
    }
    if (INSTALLING_GAMES.contains(folder_name)) {
        return fail(fmt::format("{} is being installed: wait for it to finish", game_name));
    }
    auto kind = platform::file_kind(game_folder, platform::Links::not_followed);
    if (!kind || *kind == platform::FileKind::missing) {
        return fail(fmt::format("{} is not installed on this PC", game_name));
    }
    if (*kind == platform::FileKind::link) {
        if (auto error = platform::remove_link(game_folder)) {
            return fail(fmt::format("could not remove the link: {}", system_text(error)));
        }
        return folder_name;
    }
    // Only a folder tree is taken away: a plain file in its place is refused as the folder
    // removal itself refuses it.
    if (auto error = platform::remove_folder_tree(game_folder)) {
        return fail(fmt::format("could not remove {}: {}", game_name, system_text(error)));
    }
    return folder_name;
}

} // namespace tovrel::games
