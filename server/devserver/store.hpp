// The catalog, the library, profiles, activity, play time, prices, covers, tickets and builds.
#pragma once

#include "api.hpp"
#include "state.hpp"

#include <filesystem>

namespace tovrel::server {

Answer version_answer(const std::string& download_page);
Answer catalog(State& state, const ApiRequest& request);
Answer library(State& state, const ApiRequest& request);
Answer add_to_library(State& state, const ApiRequest& request);
Answer profile(State& state, const ApiRequest& request);
Answer update_profile(State& state, const ApiRequest& request);
Answer activity(State& state, const ApiRequest& request);
Answer report_activity(State& state, const ApiRequest& request);
Answer report_playtime(State& state, const ApiRequest& request);
Answer ticket(State& state, const ApiRequest& request);
Answer set_price(State& state, const ApiRequest& request);
// `content_type` is the request's; `bytes` the image.
Answer set_cover(State& state, const ApiRequest& request, const std::string& content_type,
                 const std::string& bytes);

// The archive of a build the signed-in user may download (own library, or a developer).
Checked<std::filesystem::path> build_file(State& state, const ApiRequest& request);

// An upload's parameters checked before its body is read: developer, game, version, platform,
// channel, start file. 200 when the upload may go on.
Answer check_upload(State& state, const ApiRequest& request);
// Records an upload whose body is in `received` (moved into the builds folder).
Answer record_upload(State& state, const ApiRequest& request, const std::filesystem::path& received,
                     std::int64_t size, const std::string& sha256);

// Online: a presence request within `online_for`, or a demo account kept playing.
bool is_online(Data& data, const Json& user);
// The game the user is playing while online, or 0.
std::int64_t playing_game(Data& data, const Json& user);

} // namespace tovrel::server
