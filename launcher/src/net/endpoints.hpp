// Every path the launcher sends to the game server, in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tovrel::net::endpoints {

inline constexpr std::string_view LOGIN = "/api/login";
inline constexpr std::string_view LOGOUT = "/api/logout";
inline constexpr std::string_view PASSWORD = "/api/password";
inline constexpr std::string_view VERSION = "/api/version";
inline constexpr std::string_view GAMES = "/api/games";
inline constexpr std::string_view LIBRARY = "/api/library";
inline constexpr std::string_view PROFILE = "/api/profile";
inline constexpr std::string_view PROFILE_ACTIVITY = "/api/profile/activity";
inline constexpr std::string_view ACTIVITY = "/api/activity";
inline constexpr std::string_view PLAYTIME = "/api/playtime";
inline constexpr std::string_view PRESENCE = "/api/presence";
inline constexpr std::string_view USERS = "/api/users";
inline constexpr std::string_view TICKET = "/api/ticket";

// GET the library with each game's build for `platform`.
inline std::string library_for(std::string_view platform) {
    return fmt::format("/api/library?platform={}", platform);
}
// POST a friend action: "accept", "remove" or "add".
inline std::string friend_action(std::string_view what) {
    return fmt::format("/api/friends/{}", what);
}
// The path segments of a friend's profile, appended to the address one by one (each encoded).
inline constexpr std::array<std::string_view, 4> FRIEND_PROFILE_SEGMENTS = {"api", "friends", "",
                                                                            "profile"};
inline constexpr std::size_t FRIEND_PROFILE_NAME_SEGMENT = 2;

inline std::string user_remove(std::int64_t user_id) {
    return fmt::format("/api/users/{}/remove", user_id);
}
inline std::string user_password(std::int64_t user_id) {
    return fmt::format("/api/users/{}/password", user_id);
}
inline std::string game_price(std::int64_t game_id) {
    return fmt::format("/api/games/{}/price", game_id);
}
inline std::string game_cover(std::int64_t game_id) {
    return fmt::format("/api/games/{}/cover", game_id);
}
inline std::string build_download(std::int64_t build_id) {
    return fmt::format("/api/builds/{}/download", build_id);
}

} // namespace tovrel::net::endpoints
