// Friends: codes, requests both ways, presence and a friend's profile.
#pragma once

#include "api.hpp"
#include "state.hpp"

namespace tovrel::server {

// POST /api/presence: marks the user online for 45 s, playing `playing` (0 for none), and
// answers the friends list.
Answer presence(State& state, const ApiRequest& request);
// POST /api/friends/{add,accept,remove}.
Answer friend_action(State& state, const ApiRequest& request, const std::string& what);
// GET /api/friends/{username}/profile: friends only.
Answer friend_profile(State& state, const ApiRequest& request);

// Makes two accounts friends (demo content).
void add_friendship(Data& data, std::int64_t a, std::int64_t b);
void add_friend_request(Data& data, std::int64_t from, std::int64_t to);

} // namespace tovrel::server
