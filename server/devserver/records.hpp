// Lookups in the state document and the record shapes the launcher reads.
//
// Stored members: user {id, username, role, display_name, avatar, created_at, password_hash,
// friend_code, play_seconds, always_playing?}; session {token_hash, user_id, created_at};
// game {id, name, description, price_ore, cover_url, cover_file, created_at}; build {id,
// game_id, version, platform, channel, status, size, sha256, notes, uploaded_at, launch, file};
// library {user_id, game_id, how, added_at, seconds}; activity {user_id, kind, game, detail,
// created_at}; friendship {a, b, since}; request {from, to, created_at}.
#pragma once

#include "api.hpp"
#include "state.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tovrel::server {

inline constexpr std::string_view ROLE_DEVELOPER = "developer";
inline constexpr std::string_view ROLE_FRIEND = "friend";
inline constexpr std::size_t MIN_PASSWORD_LENGTH = 10;

Json* find_by(Json& list, const char* key, const Json& value);
Json* user_by_id(Data& data, std::int64_t id);
Json* user_by_name(Data& data, std::string_view username);
Json* game_by_id(Data& data, std::int64_t id);
Json* game_by_name(Data& data, std::string_view name);
Json* build_by_id(Data& data, std::int64_t id);
Json* library_entry(Data& data, std::int64_t user_id, std::int64_t game_id);

std::int64_t take_next_id(Data& data, const char* kind);
void add_activity(Data& data, std::int64_t user_id, std::string kind, std::string game,
                  std::string detail);

// The signed-in user for the request's token, or the 401 refusal.
Checked<Json*> signed_in(Data& data, const ApiRequest& request);
// The same for a developer; other users get 403.
Checked<Json*> signed_in_developer(Data& data, const ApiRequest& request);

// Record shapes, with every member the launcher's records have.
Json build_record(const Json& build);
Json game_record(Data& data, const Json& game);
Json user_account_record(const Json& user);
Json profile_record(const Json& user);

// The newest build (highest id) of a game on `channel` for `platform`, or null.
Json newest_build(Data& data, std::int64_t game_id, std::string_view platform,
                  std::string_view channel);

} // namespace tovrel::server
