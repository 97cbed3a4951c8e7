// Lookups over the state's lists and the record shapes of the launcher.
#include "records.hpp"

#include "clock.hpp"
#include "common/crypto.hpp"

namespace tovrel::server {
namespace {

// The most recent entries are enough for the page's feed and keep the state small.
constexpr std::size_t ACTIVITY_KEPT_PER_USER = 200;

} // namespace

// Scans in list order and returns the first match; entries without `key` are passed over. The
// pointer leads into the list itself, so it allows changes in place, but adding to or erasing from
// that list can invalidate it. It must not be used after the state's lock is released.
Json* find_by(Json& list, const char* key, const Json& value) {
    for (auto& entry : list) {
        auto member = entry.find(key);
        if (member != entry.end() && *member == value) {
            return &entry;
        }
    }
    return nullptr;
}

Json* user_by_id(Data& data, std::int64_t id) {
    return find_by(data.doc["users"], "id", id);
}
Json* user_by_name(Data& data, std::string_view username) {
    return find_by(data.doc["users"], "username", std::string(username));
}
Json* game_by_id(Data& data, std::int64_t id) {
    return find_by(data.doc["games"], "id", id);
}
Json* game_by_name(Data& data, std::string_view name) {
    return find_by(data.doc["games"], "name", std::string(name));
}
Json* build_by_id(Data& data, std::int64_t id) {
    return find_by(data.doc["builds"], "id", id);
}

// A user has at most one entry per game as long as callers look here before adding one.
Json* library_entry(Data& data, std::int64_t user_id, std::int64_t game_id) {
    for (auto& entry : data.doc["library"]) {
        if (entry["user_id"] == user_id && entry["game_id"] == game_id) {
            return &entry;
        }
    }
    return nullptr;
}

// The counter is part of the document, so an id is not handed out again when its record is
// deleted. A counter at 7 returns 7 and stores 8; a missing one starts at 1. Call it inside
// State::change, or the step is not saved.
std::int64_t take_next_id(Data& data, const char* kind) {
    auto& next = data.doc["next_id"][kind];
    std::int64_t id = next.is_number_integer() ? next.get<std::int64_t>() : 1;
    next = id + 1;
    return id;
}

void add_activity(Data& data, std::int64_t user_id, std::string kind, std::string game,
                  std::string detail) {
    auto& activity = data.doc["activity"];
    activity.push_back({{"user_id", user_id},
                        {"kind", std::move(kind)},
                        {"game", std::move(game)},
                        {"detail", std::move(detail)},
                        {"created_at", utc_now_text()}});
    std::size_t kept = 0;
    // Walks from the newest entry back and counts only this user's. With 200 kept before, the new
    // entry makes 201 and the oldest is erased. erase() returns the position after the removed
    // entry, so the next step back lands on the one before it.
    for (auto entry = activity.end(); entry != activity.begin();) {
        --entry;
        if ((*entry)["user_id"] == user_id && ++kept > ACTIVITY_KEPT_PER_USER) {
            entry = activity.erase(entry);
        }
    }
}

// Sessions hold only a hash of the token, so the request's token is hashed before the lookup. An
// empty token, an unknown one and a session whose user is gone all get the same 401.
Checked<Json*> signed_in(Data& data, const ApiRequest& request) {
    if (!request.token.empty()) {
        Json* session = find_by(data.doc["sessions"], "token_hash", sha256_hex(request.token));
        if (session != nullptr) {
            if (Json* user = user_by_id(data, (*session)["user_id"].get<std::int64_t>())) {
                return user;
            }
        }
    }
    return std::unexpected(refuse(401, "You are not signed in, or your sign-in has ended."));
}

// A failed sign-in passes through unchanged, so 403 is given only to a known user with another
// role.
Checked<Json*> signed_in_developer(Data& data, const ApiRequest& request) {
    auto user = signed_in(data, request);
    if (user && (**user)["role"] != ROLE_DEVELOPER) {
        return std::unexpected(refuse(403, "Only a developer may do this."));
    }
    return user;
}

// Copies a fixed set of members, which keeps the stored "file" name out of answers. A member the
// build lacks becomes null instead of being left out.
Json build_record(const Json& build) {
    Json record = Json::object();
    for (const char* key : {"id", "version", "platform", "channel", "status", "size", "sha256",
                            "notes", "uploaded_at", "launch"}) {
        record[key] = build.value(key, Json());
    }
    return record;
}

// Lists the game's builds for every platform and channel, in stored order; choosing one is left to
// the reader.
Json game_record(Data& data, const Json& game) {
    Json builds = Json::array();
    for (const auto& build : data.doc["builds"]) {
        if (build["game_id"] == game["id"]) {
            builds.push_back(build_record(build));
        }
    }
    return {{"id", game["id"]},
            {"name", game["name"]},
            {"description", game.value("description", "")},
            {"price_ore", game.value("price_ore", 0)},
            {"cover_url", game.value("cover_url", "")},
            {"builds", std::move(builds)}};
}

// Members are picked by name, so "password_hash" and "friend_code" stay in the state. A member
// added to the stored user does not appear here by itself.
Json user_account_record(const Json& user) {
    return {{"id", user["id"]},
            {"username", user["username"]},
            {"role", user["role"]},
            {"display_name", user.value("display_name", "")},
            {"avatar", user.value("avatar", "")},
            {"created_at", user.value("created_at", "")}};
}

Json profile_record(const Json& user) {
    return {{"username", user["username"]},
            {"role", user["role"]},
            {"display_name", user.value("display_name", "")},
            {"avatar", user.value("avatar", "")},
            {"created_at", user.value("created_at", "")},
            {"play_seconds", user.value("play_seconds", 0)}};
}

// Ids grow with each upload, so the highest id is the latest, whatever the version text says: of
// the matching builds 3, 9 and 7 it returns 9. Platform and channel must match exactly.
Json newest_build(Data& data, std::int64_t game_id, std::string_view platform,
                  std::string_view channel) {
    const Json* newest = nullptr;
    for (const auto& build : data.doc["builds"]) {
        if (build["game_id"] == game_id && build["platform"] == platform &&
            build["channel"] == channel &&
            (newest == nullptr ||
             build["id"].get<std::int64_t>() > (*newest)["id"].get<std::int64_t>())) {
            newest = &build;
        }
    }
    return newest == nullptr ? Json(nullptr) : build_record(*newest);
}

} // namespace tovrel::server
