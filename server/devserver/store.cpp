// Store and library routes. Everything a route changes is checked first, then changed in one go.
#include "store.hpp"

#include "clock.hpp"
#include "common/crypto.hpp"
#include "records.hpp"
#include "storage.hpp"

#include <zip.h>

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Answers the store, library, profile, play and upload requests from the shared state. Handlers
// check the request's own values first where they can, then enter State::view to read or
// State::change to modify, and look up the signed-in user under that lock. Refusals leave a change
// callback before its first modification, because State::change does not undo anything. Covers and
// builds also involve files: these are put in place before the state names them, and a refused
// change removes the new file. Uploads take two calls, check_upload for the query values and then
// record_upload for the received archive.
constexpr std::size_t MAX_ACTIVITY_SHOWN = 50;
// 30 days are 2592000 seconds; the limit holds for one report, not for the total.
constexpr std::int64_t MAX_REPORTED_SECONDS = 30LL * 24 * 3600;
// The highest price is stored as 1000000 * 100 = 100000000 öre, which still fits the int that the
// record functions read it as.
constexpr std::int64_t MAX_PRICE_KR = 1000000;

// Works on bytes. They are taken as unsigned because with a signed char the bytes of UTF-8 letters
// would be negative, fall below 0x20 and be refused.
bool has_control_character(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// A short word of letters, digits, '-' and '_' (platforms, channels, activity kinds).
bool is_word(std::string_view text, std::size_t max_length) {
    if (text.empty() || text.size() > max_length) {
        return false;
    }
    for (char c : text) {
        // Only lower case passes, so "linux" is accepted and "Linux" refused. Builds are matched
        // by exact text, and this keeps one platform from being stored in two spellings.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

// A start file must stay inside the game's folder on every PC, so "\" separates too and
// drive letters, roots and ".." are refused.
bool is_safe_start_file(std::string_view launch) {
    if (launch.size() > 260 || has_control_character(launch)) {
        return false;
    }
    // No start file is a valid choice; this also keeps `launch[0]` below from reading an empty
    // text.
    if (launch.empty()) {
        return true;
    }
    if (launch[0] == '/' || launch[0] == '\\' || (launch.size() >= 2 && launch[1] == ':')) {
        return false;
    }
    std::size_t start = 0;
    // Compares whole pieces between separators: "bin/../x" is refused at its second piece, while
    // "a..b" passes. A text that ends in a separator gives one last empty piece, which the `<=`
    // lets through the loop.
    while (start <= launch.size()) {
        std::size_t end = launch.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = launch.size();
        }
        if (launch.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A missing key and an empty value look the same to callers, so a check for an empty text covers
// both.
std::string query_value(const ApiRequest& request, const std::string& key) {
    auto found = request.query.find(key);
    return found == request.query.end() ? std::string() : found->second;
}

// Opening makes libzip read the archive's structure, which is the whole test; no entry is
// unpacked. zip_discard frees the handle without writing to the file.
bool is_zip_archive(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return false;
    }
    zip_discard(archive);
    return true;
}

// Offers only the "main" channel, so a game with nothing but beta builds for this platform has a
// null "build".
Json library_record(Data& data, const Json& entry, const Json& game, std::string_view platform) {
    return {{"id", game["id"]},
            {"name", game["name"]},
            {"description", game.value("description", "")},
            {"price_ore", game.value("price_ore", 0)},
            {"cover_url", game.value("cover_url", "")},
            {"how", entry["how"]},
            {"added_at", entry["added_at"]},
            {"build", newest_build(data, game["id"].get<std::int64_t>(), platform, "main")}};
}

} // namespace

// The limit itself counts as offline: with 45 seconds, a user seen 44 seconds ago is online and
// one seen 45 seconds ago is not. The steady clock keeps this right when the PC's time is changed.
// Presence is not saved, so after a restart users are offline until their next presence request,
// except those with "always_playing".
bool is_online(Data& data, const Json& user) {
    if (user.contains("always_playing")) {
        return true;
    }
    auto found = data.presence.find(user["id"].get<std::int64_t>());
    return found != data.presence.end() &&
           std::chrono::steady_clock::now() - found->second.seen < data.online_for;
}

// Returns 0 for a user who is offline, even if the last presence named a game.
std::int64_t playing_game(Data& data, const Json& user) {
    if (user.contains("always_playing")) {
        return user["always_playing"].get<std::int64_t>();
    }
    if (!is_online(data, user)) {
        return 0;
    }
    // is_online has just found this entry under the same lock, so the lookup does not create a new
    // one.
    return data.presence[user["id"].get<std::int64_t>()].playing;
}

Answer version_answer(const std::string& download_page) {
    return ok({{"version", TOVREL_VERSION}, {"page", download_page}});
}

// Shows every game to any signed-in user, whether or not it is in their library.
Answer catalog(State& state, const ApiRequest& request) {
    return state.view([&](Data& data) -> Answer {
        if (auto user = signed_in(data, request); !user) {
            return user.error();
        }
        Json games = Json::array();
        for (const auto& game : data.doc["games"]) {
            games.push_back(game_record(data, game));
        }
        return ok(games);
    });
}

Answer library(State& state, const ApiRequest& request) {
    std::string platform = query_value(request, "platform");
    return state.view([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        Json games = Json::array();
        for (const auto& entry : data.doc["library"]) {
            if (entry["user_id"] != (**user)["id"]) {
                continue;
            }
            // An entry whose game no longer exists is left out, so one stale id does not spoil the
            // whole list.
            if (Json* game = game_by_id(data, entry["game_id"].get<std::int64_t>())) {
                games.push_back(library_record(data, entry, *game, platform));
            }
        }
        return ok(games);
    });
}

// The body is checked before the lock is taken. Under the lock, the sign-in, the game and the
// duplicate are checked before anything is added.
Answer add_to_library(State& state, const ApiRequest& request) {
    auto game_id = integer_member(request.body, "game_id");
    if (!game_id) {
        return game_id.error();
    }
    return state.change([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        Json* game = game_by_id(data, *game_id);
        if (game == nullptr) {
            return refuse(404, "There is no such game.");
        }
        std::int64_t user_id = (**user)["id"].get<std::int64_t>();
        std::string name = (*game)["name"].get<std::string>();
        // A repeated request ends here, so it adds neither a second entry nor a second line in the
        // activity.
        if (library_entry(data, user_id, *game_id) != nullptr) {
            return refuse(409, fmt::format("{} is in your library already.", name));
        }
        // No payment here: a priced game is recorded as bought.
        std::string how = game->value("price_ore", 0) > 0 ? "bought" : "free";
        data.doc["library"].push_back({{"user_id", user_id},
                                       {"game_id", *game_id},
                                       {"how", how},
                                       {"added_at", utc_now_text()},
                                       {"seconds", 0}});
        // The feed uses its own word: a free game is "free" in the library but "added" here.
        add_activity(data, user_id, how == "bought" ? "bought" : "added", name, "");
        return ok({{"ok", true}, {"how", how}});
    });
}

Answer profile(State& state, const ApiRequest& request) {
    return state.view([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        return user ? ok(profile_record(**user)) : user.error();
    });
}

// Replaces both values together, so both must be in the body. An empty text passes the checks and
// clears the value.
Answer update_profile(State& state, const ApiRequest& request) {
    auto display_name = text_member(request.body, "display_name");
    if (!display_name) {
        return display_name.error();
    }
    auto avatar = text_member(request.body, "avatar");
    if (!avatar) {
        return avatar.error();
    }
    // The size is in bytes, not characters: 32 letters such as "å" fill the 64 bytes in UTF-8.
    if (display_name->size() > 64 || has_control_character(*display_name)) {
        return refuse(400, "A display name has at most 64 bytes and no control characters.");
    }
    // One visible emoji can be a sequence of many bytes; a family of four joined people takes 25.
    if (avatar->size() > 32 || has_control_character(*avatar)) {
        return refuse(400, "An avatar is a few letters or an emoji.");
    }
    return state.change([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        (**user)["display_name"] = *display_name;
        (**user)["avatar"] = *avatar;
        return ok({{"ok", true}});
    });
}

Answer activity(State& state, const ApiRequest& request) {
    return state.view([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        Json entries = Json::array();
        const auto& all = data.doc["activity"];
        // New entries are appended, so reading from the end gives the newest first. The loop stops
        // after 50 of the user's own entries; those of others are skipped and do not count.
        for (auto entry = all.rbegin(); entry != all.rend() && entries.size() < MAX_ACTIVITY_SHOWN;
             ++entry) {
            if ((*entry)["user_id"] == (**user)["id"]) {
                entries.push_back({{"kind", (*entry)["kind"]},
                                   {"game", (*entry)["game"]},
                                   {"detail", (*entry)["detail"]},
                                   {"created_at", (*entry)["created_at"]}});
            }
        }
        return ok(entries);
    });
}

// The launcher's own events are stored with any kind that is_word accepts, and the game need not
// be in the user's library.
Answer report_activity(State& state, const ApiRequest& request) {
    auto kind = text_member(request.body, "kind");
    if (!kind) {
        return kind.error();
    }
    auto game_id = integer_member(request.body, "game_id");
    if (!game_id) {
        return game_id.error();
    }
    auto detail = text_member(request.body, "detail");
    if (!detail) {
        return detail.error();
    }
    if (!is_word(*kind, 32)) {
        return refuse(400, "An activity kind is a short word.");
    }
    if (detail->size() > 200 || has_control_character(*detail)) {
        return refuse(400, "An activity detail has at most 200 bytes.");
    }
    return state.change([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        Json* game = game_by_id(data, *game_id);
        if (game == nullptr) {
            return refuse(404, "There is no such game.");
        }
        // The game's name is stored, not its id, so an entry does not depend on the game's record
        // afterwards.
        add_activity(data, (**user)["id"].get<std::int64_t>(), *kind,
                     (*game)["name"].get<std::string>(), *detail);
        return ok({{"ok", true}});
    });
}

// Adds to the totals and does not recognise a repeated report: sending 600 seconds twice counts
// 1200.
Answer report_playtime(State& state, const ApiRequest& request) {
    auto game_id = integer_member(request.body, "game_id");
    if (!game_id) {
        return game_id.error();
    }
    auto seconds = integer_member(request.body, "seconds");
    if (!seconds) {
        return seconds.error();
    }
    // Negative values are refused because they would lower the totals.
    if (*seconds < 0 || *seconds > MAX_REPORTED_SECONDS) {
        return refuse(400, "The play time must be between 0 and 30 days.");
    }
    return state.change([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        if (game_by_id(data, *game_id) == nullptr) {
            return refuse(404, "There is no such game.");
        }
        (**user)["play_seconds"] = (**user).value("play_seconds", std::int64_t{0}) + *seconds;
        // Time in a game outside the library still counts in the user's total; there is just no
        // entry to add it to.
        if (Json* entry = library_entry(data, (**user)["id"].get<std::int64_t>(), *game_id)) {
            (*entry)["seconds"] = entry->value("seconds", std::int64_t{0}) + *seconds;
        }
        return ok({{"ok", true}});
    });
}

// The ticket is made for the answer only and is not kept in the state, which is why view() is
// enough. An empty "join" asks for a ticket without a friend.
Answer ticket(State& state, const ApiRequest& request) {
    auto game_id = integer_member(request.body, "game_id");
    if (!game_id) {
        return game_id.error();
    }
    auto join = text_member(request.body, "join");
    if (!join) {
        return join.error();
    }
    return state.view([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        std::int64_t user_id = (**user)["id"].get<std::int64_t>();
        if (library_entry(data, user_id, *game_id) == nullptr) {
            return refuse(403, "That game is not in your library.");
        }
        if (!join->empty()) {
            Json* friend_user = user_by_name(data, *join);
            bool is_friend = false;
            if (friend_user != nullptr) {
                std::int64_t other = (*friend_user)["id"].get<std::int64_t>();
                // A friendship is one record for both users, and either may be "a" or "b", so both
                // orders are compared.
                for (const auto& f : data.doc["friendships"]) {
                    if ((f["a"] == user_id && f["b"] == other) ||
                        (f["b"] == user_id && f["a"] == other)) {
                        is_friend = true;
                    }
                }
            }
            // `is_friend` can be true only when the user was found, so testing it first protects
            // the dereference after it. An unknown name, a user who is no friend and a friend in
            // another game get the same answer, so the caller cannot tell which it was.
            if (!is_friend || playing_game(data, *friend_user) != *game_id) {
                return refuse(409, fmt::format("{} is not playing that game right now.", *join));
            }
        }
        return ok({{"ticket", random_hex(16)}, {"game_id", *game_id}});
    });
}

// The route must capture the game's id as its first group, since at(0) throws when there is none.
Answer set_price(State& state, const ApiRequest& request) {
    auto game_id = path_id(request.captures.at(0));
    if (!game_id) {
        return game_id.error();
    }
    auto kr = integer_member(request.body, "kr");
    if (!kr) {
        return kr.error();
    }
    if (*kr < 0 || *kr > MAX_PRICE_KR) {
        return refuse(400, "A price is a whole number of kronor from 0 to 1000000.");
    }
    // The request is in whole kronor and the state in öre: 49 is stored and answered as 4900.
    return state.change([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        Json* game = game_by_id(data, *game_id);
        if (game == nullptr) {
            return refuse(404, "There is no such game.");
        }
        (*game)["price_ore"] = *kr * 100;
        return ok({{"ok", true}, {"price_ore", *kr * 100}});
    });
}

// Writing the image can be slow, so it happens between two short visits to the state: the first
// checks the rights and the game, the second looks the game up again and switches it to the new
// file.
Answer set_cover(State& state, const ApiRequest& request, const std::string& content_type,
                 const std::string& bytes) {
    auto game_id = path_id(request.captures.at(0));
    if (!game_id) {
        return game_id.error();
    }
    // Drops parameters and case, so "image/PNG ; q=1" becomes "image/png". Without a ';' find
    // gives npos and substr keeps the whole text.
    std::string type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && type.back() == ' ') {
        type.pop_back();
    }
    for (auto& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string extension = type == "image/png"    ? "png"
                            : type == "image/jpeg" ? "jpg"
                            : type == "image/webp" ? "webp"
                                                   : "";
    // Comes before the checks of the image, so a caller who is not signed in gets 401 and not a
    // remark about the format, and nothing is written to disk for them.
    auto allowed = state.view([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        return game_by_id(data, *game_id) ? ok(nullptr) : refuse(404, "There is no such game.");
    });
    if (allowed.status != 200) {
        return allowed;
    }
    if (extension.empty()) {
        return refuse(415, "A cover must be a png, jpeg or webp image.");
    }
    if (bytes.empty()) {
        return refuse(400, "The cover image is empty.");
    }
    auto covers = state.folder() / "covers";
    std::error_code error;
    std::filesystem::create_directories(covers, error);
    // Each upload gets a new name, so the former cover stays whole until the state points to the
    // new one, and the changed address keeps a cache from showing the old image.
    std::string file = fmt::format("{}-{}.{}", *game_id, random_hex(8), extension);
    if (auto failure = write_file_atomically(covers / file, bytes, 0644); !failure.empty()) {
        return refuse(500, failure);
    }
    std::string replaced;
    auto answer = state.change([&](Data& data) -> Answer {
        Json* game = game_by_id(data, *game_id);
        if (game == nullptr) {
            return refuse(404, "There is no such game.");
        }
        // Read inside the change, so of two uploads for one game the later sees the file name the
        // earlier has set.
        replaced = game->value("cover_file", "");
        (*game)["cover_file"] = file;
        (*game)["cover_url"] = "/covers/" + file;
        return ok({{"ok", true}, {"cover_url", "/covers/" + file}});
    });
    auto unused = answer.status / 100 == 2 ? replaced : file;
    // A game's first cover replaces nothing. The empty name must be skipped, because joined to the
    // path it would mean the covers folder itself.
    if (!unused.empty()) {
        std::filesystem::remove(covers / unused, error);
    }
    return answer;
}

// Returns only the path, so the state's lock is not held while the file is sent.
Checked<std::filesystem::path> build_file(State& state, const ApiRequest& request) {
    auto build_id = path_id(request.captures.at(0));
    if (!build_id) {
        return std::unexpected(build_id.error());
    }
    return state.view([&](Data& data) -> Checked<std::filesystem::path> {
        auto user = signed_in(data, request);
        if (!user) {
            return std::unexpected(user.error());
        }
        Json* build = build_by_id(data, *build_id);
        if (build == nullptr) {
            return std::unexpected(refuse(404, "There is no such build."));
        }
        // Developers may fetch any build; others need its game in their library.
        bool allowed = (**user)["role"] == "developer" ||
                       library_entry(data, (**user)["id"].get<std::int64_t>(),
                                     (*build)["game_id"].get<std::int64_t>()) != nullptr;
        if (!allowed) {
            return std::unexpected(refuse(403, "That game is not in your library."));
        }
        // The file name comes from the state, not from the request.
        return state.folder() / "builds" / (*build)["file"].get<std::string>();
    });
}

// record_upload stores the same query values without checking them again, so this must have
// answered 200 before it is called.
Answer check_upload(State& state, const ApiRequest& request) {
    auto allowed = state.view([&](Data& data) -> Answer {
        auto developer = signed_in_developer(data, request);
        return developer ? ok(nullptr) : developer.error();
    });
    if (allowed.status != 200) {
        return allowed;
    }
    std::string game = query_value(request, "game");
    std::string version = query_value(request, "version");
    if (game.empty() || game.size() > 100 || has_control_character(game)) {
        return refuse(400, "A game name has 1 to 100 bytes and no control characters.");
    }
    if (version.empty() || version.size() > 64 || has_control_character(version)) {
        return refuse(400, "A version has 1 to 64 bytes and no control characters.");
    }
    if (!is_word(query_value(request, "platform"), 16)) {
        return refuse(400, "The platform must be a word such as \"linux\" or \"windows\".");
    }
    if (!is_word(query_value(request, "channel"), 16)) {
        return refuse(400, "The channel must be a word such as \"main\", \"beta\" or \"alpha\".");
    }
    // An empty start file is accepted, so "launch" may be left out.
    if (!is_safe_start_file(query_value(request, "launch"))) {
        return refuse(400, "The start file must be a path inside the build folder.");
    }
    // Only the length is limited; unlike the name and the version, notes may hold line breaks.
    if (query_value(request, "notes").size() > 1000) {
        return refuse(400, "The notes have at most 1000 bytes.");
    }
    return ok(nullptr);
}

// Takes over the received file: it is either moved to the builds folder or removed. `size` and
// `sha256` are recorded as given and must describe that file.
Answer record_upload(State& state, const ApiRequest& request, const std::filesystem::path& received,
                     std::int64_t size, const std::string& sha256) {
    std::error_code error;
    // The size is tested first, so an empty upload is refused whatever libzip makes of an empty
    // file.
    if (size == 0 || !is_zip_archive(received)) {
        std::filesystem::remove(received, error);
        return refuse(400, "The upload is not a ZIP archive.");
    }
    std::string file = random_hex(12) + ".zip";
    auto kept = state.folder() / "builds" / file;
    // A rename does not cross file systems, so the upload must be received on the one that holds
    // the data folder.
    std::filesystem::rename(received, kept, error);
    if (error) {
        std::filesystem::remove(received, error);
        return refuse(500, "The server could not keep the upload: " + error.message());
    }
    // Done before the change, so that the archive's name is on disk before a saved state refers to
    // it.
    sync_folder(kept.parent_path());
    auto answer = state.change([&](Data& data) -> Answer {
        // Checked again because the sign-in may have ended since check_upload.
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        std::string name = query_value(request, "game");
        // Games are matched by exact name: an upload for "Orbit" joins that game, while "orbit"
        // creates a new one with its own id and price 0.
        Json* game = game_by_name(data, name);
        bool new_game = game == nullptr;
        if (new_game) {
            data.doc["games"].push_back({{"id", take_next_id(data, "game")},
                                         {"name", name},
                                         {"description", ""},
                                         {"price_ore", 0},
                                         {"cover_url", ""},
                                         {"created_at", utc_now_text()}});
            // The pointer stays valid below because the build goes into another list.
            game = &data.doc["games"].back();
        }
        // An upload never replaces a build. The same version sent twice gives two records, and
        // newest_build picks the later one by its higher id.
        Json build = {{"id", take_next_id(data, "build")},
                      {"game_id", (*game)["id"]},
                      {"version", query_value(request, "version")},
                      {"platform", query_value(request, "platform")},
                      {"channel", query_value(request, "channel")},
                      {"status", "ready"},
                      {"size", size},
                      {"sha256", sha256},
                      {"notes", query_value(request, "notes")},
                      {"uploaded_at", utc_now_text()},
                      {"launch", query_value(request, "launch")},
                      {"file", file}};
        data.doc["builds"].push_back(build);
        return ok(
            {{"game_id", (*game)["id"]}, {"new_game", new_game}, {"build", build_record(build)}},
            201);
    });
    // A refusal inside the change records no build, so the archive moved above would stay behind
    // with nothing naming it.
    if (answer.status / 100 != 2) {
        std::filesystem::remove(kept, error);
    }
    return answer;
}

} // namespace tovrel::server
