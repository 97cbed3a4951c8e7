// The data folder and the folder-name rule.
#include "games/folders.hpp"

namespace tovrel::games {

std::filesystem::path data_folder(const AppHandle& app) {
    auto base = app.app_data_dir().value_or(std::filesystem::path("."));
    auto folder = base / "tovrel";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Placeholder until the rule is written with full Unicode lower-casing.
std::string game_folder_name(std::string_view name) { return std::string(name); }

std::string archive_file_name(std::string_view game_name, std::string_view version,
                              std::string_view platform) {
    return game_folder_name(game_name) + "-" + game_folder_name(version) + "-" +
           game_folder_name(platform) + ".zip";
}

} // namespace tovrel::games
