// The data folder and the folder-name rule.
#include "games/folders.hpp"

#include "platform/file_system.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tovrel::games {

std::filesystem::path data_folder(const AppHandle& app) {
    auto base = app.app_data_dir().value_or(std::filesystem::path("."));
    auto folder = base / "tovrel";
    // A folder that cannot be made shows up as the caller's next file error, in the system's
    // own words, so nothing is reported here.
    (void)platform::create_folders(folder);
    return folder;
}

namespace {

bool kept_as_is(UChar32 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

std::string game_folder_name(std::string_view name) {
    // Lower-casing first: a character whose full lower case is ASCII (the Kelvin sign) survives
    // as that letter, and one that lowers to several characters ("İ") gives several dashes.
    // The root locale keeps the mapping the same whatever language the PC is set to; bytes that
    // are not UTF-8 arrive as U+FFFD and become "-" like every other non-ASCII character.
    auto lowered = icu::UnicodeString::fromUTF8(
                       icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())))
                       .toLower(icu::Locale::getRoot());
    std::string mapped;
    mapped.reserve(static_cast<std::size_t>(lowered.length()));
    for (std::int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
        UChar32 c = lowered.char32At(i);
        mapped.push_back(kept_as_is(c) ? static_cast<char>(c) : '-');
    }
    if (mapped.find_first_not_of('-') == std::string::npos) {
        return "game";
    }
    return mapped;
}

std::string archive_file_name(std::string_view game_name, std::string_view version,
                              std::string_view platform) {
    return game_folder_name(game_name) + "-" + game_folder_name(version) + "-" +
           game_folder_name(platform) + ".zip";
}

} // namespace tovrel::games
