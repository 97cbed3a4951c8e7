// Friendships are unordered pairs {a, b}; requests are ordered {from, to}. Answers give the
// members the friends panel reads.
#include "friends.hpp"

#include "clock.hpp"
#include "records.hpp"
#include "store.hpp"

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Moves a pair of users between strangers, asked and friends by adding and erasing rows in the
// "friendships" and "requests" lists of data.doc. Each handler first looks up the signed-in user
// inside its view or change callback, and works on the rows there. friend_action edits the lists
// under state.change; presence and friend_profile run under state.view, where presence notes its
// time stamp in data.presence, apart from the document. A request turns into a friendship by
// clearing the pair first and adding the friendship second.
std::int64_t id_of(const Json& user) {
    return user["id"].get<std::int64_t>();
}

// A pair is stored once, in whichever order it was added, so both orders are compared: the row {a:
// 1, b: 2} answers for (1, 2) and (2, 1).
bool are_friends(Data& data, std::int64_t a, std::int64_t b) {
    for (const auto& f : data.doc["friendships"]) {
        if ((f["a"] == a && f["b"] == b) || (f["a"] == b && f["b"] == a)) {
            return true;
        }
    }
    return false;
}

// Removes the pair's friendship or requests (either way); true when there was one.
bool remove_between(Data& data, std::int64_t a, std::int64_t b) {
    bool removed = false;
    auto erase = [&](Json& list, const char* first, const char* second) {
        // There is no stop at the first match, so requests in both directions go in one call.
        // erase gives the next entry, which is why the loop advances by itself only when nothing
        // was erased.
        for (auto entry = list.begin(); entry != list.end();) {
            bool match = ((*entry)[first] == a && (*entry)[second] == b) ||
                         ((*entry)[first] == b && (*entry)[second] == a);
            if (match) {
                entry = list.erase(entry);
                removed = true;
            } else {
                ++entry;
            }
        }
    };
    erase(data.doc["friendships"], "a", "b");
    erase(data.doc["requests"], "from", "to");
    return removed;
}

// Direction counts here, unlike in are_friends: a request from 1 to 2 is not found when asked for
// from 2 to 1.
bool has_request(Data& data, std::int64_t from, std::int64_t to) {
    for (const auto& r : data.doc["requests"]) {
        if (r["from"] == from && r["to"] == to) {
            return true;
        }
    }
    return false;
}

// The user row holds more than others should get, such as the friend code, so the public members
// are picked one by one. `username` has to be present; the other two fall back to an empty text.
Json person(const Json& user) {
    return {{"username", user["username"]},
            {"display_name", user.value("display_name", "")},
            {"avatar", user.value("avatar", "")}};
}

Json friend_entry(Data& data, const Json& user) {
    Json entry = person(user);
    bool online = is_online(data, user);
    std::int64_t game_id = playing_game(data, user);
    Json playing = nullptr;
    // 0 stands for no game. An id whose game is no longer in the catalog leaves `playing` null,
    // which also makes the friend not joinable.
    if (game_id != 0) {
        if (Json* game = game_by_id(data, game_id)) {
            playing = {{"id", game_id}, {"name", (*game)["name"]}};
        }
    }
    entry["online"] = online;
    // Whoever is in a game waits for a player to join.
    entry["joinable"] = online && !playing.is_null();
    // Must come after `joinable`, which still reads `playing`; moving a Json value out leaves null
    // behind.
    entry["playing"] = std::move(playing);
    return entry;
}

Json friends_list(Data& data, const Json& me) {
    std::int64_t my_id = id_of(me);
    Json friends = Json::array();
    Json incoming = Json::array();
    Json outgoing = Json::array();
    for (const auto& f : data.doc["friendships"]) {
        // Picks the other side of the pair, or 0 when the row is not about this user. With my_id
        // 3, the rows {3, 7} and {7, 3} both give 7, and {5, 7} gives 0.
        std::int64_t other = f["a"] == my_id   ? f["b"].get<std::int64_t>()
                             : f["b"] == my_id ? f["a"].get<std::int64_t>()
                                               : 0;
        // A row whose other account cannot be found is left out instead of failing the whole list;
        // the requests below are treated the same way.
        if (Json* user = other != 0 ? user_by_id(data, other) : nullptr) {
            friends.push_back(friend_entry(data, *user));
        }
    }
    for (const auto& r : data.doc["requests"]) {
        if (r["to"] == my_id) {
            if (Json* user = user_by_id(data, r["from"].get<std::int64_t>())) {
                incoming.push_back(person(*user));
            }
        } else if (r["from"] == my_id) {
            if (Json* user = user_by_id(data, r["to"].get<std::int64_t>())) {
                outgoing.push_back(person(*user));
            }
        }
    }
    return {{"code", me.value("friend_code", "")},
            {"friends", std::move(friends)},
            {"incoming", std::move(incoming)},
            {"outgoing", std::move(outgoing)}};
}

// The text is tried as a username first and as a friend code only after that, so a username wins
// if it could be read as both.
Answer add_friend(Data& data, const Json& me, const std::string& who) {
    Json* other = user_by_name(data, who);
    if (other == nullptr) {
        // A friend code is typed in any case and with or without its dash.
        std::string code;
        for (char c : who) {
            if (c != '-' && c != ' ') {
                code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            }
        }
        // Stored codes have a dash after the fourth character. "ab3d 9xk2" becomes "AB3D9XK2" and
        // is looked up as "AB3D-9XK2"; any other length cannot be a code and skips the search.
        if (code.size() == 8) {
            other =
                find_by(data.doc["users"], "friend_code", code.substr(0, 4) + "-" + code.substr(4));
        }
    }
    if (other == nullptr) {
        return refuse(404, "Nobody has that username or friend code.");
    }
    std::int64_t my_id = id_of(me);
    std::int64_t other_id = id_of(*other);
    // Compared by id, so entering one's own friend code is caught as well as one's own name.
    if (other_id == my_id) {
        return refuse(400, "That is you.");
    }
    if (are_friends(data, my_id, other_id)) {
        return refuse(409, fmt::format("You and {} are friends already.",
                                       (*other)["username"].get<std::string>()));
    }
    // When the other side has already asked, asking back counts as accepting. The order matters:
    // remove_between also erases friendships, so calling it after add_friendship would delete the
    // new row.
    if (has_request(data, other_id, my_id)) {
        remove_between(data, my_id, other_id);
        add_friendship(data, my_id, other_id);
        return ok({{"friends", true}});
    }
    if (has_request(data, my_id, other_id)) {
        return refuse(409, "You have asked already.");
    }
    add_friend_request(data, my_id, other_id);
    // `friends` false tells the caller that the request is now waiting for the other side.
    return ok({{"friends", false}});
}

} // namespace

// Appends without looking for an existing row. add_friend rules out an existing friendship
// beforehand, and accepting clears the pair before it calls this.
void add_friendship(Data& data, std::int64_t a, std::int64_t b) {
    data.doc["friendships"].push_back({{"a", a}, {"b", b}, {"since", utc_now_text()}});
}

void add_friend_request(Data& data, std::int64_t from, std::int64_t to) {
    data.doc["requests"].push_back({{"from", from}, {"to", to}, {"created_at", utc_now_text()}});
}

Answer presence(State& state, const ApiRequest& request) {
    auto playing = integer_member(request.body, "playing");
    if (!playing) {
        return playing.error();
    }
    return state.view([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        // A game outside the library is not refused: it is replaced by 0, so the user still counts
        // as present, just without a game.
        std::int64_t game = *playing;
        // Only a game of the user's own library counts as being played.
        if (game != 0 && library_entry(data, id_of(**user), game) == nullptr) {
            game = 0;
        }
        // Each call replaces the user's previous entry. The steady clock only moves forward, so
        // setting the system time does not change how old an entry seems.
        data.presence[id_of(**user)] = Presence{std::chrono::steady_clock::now(), game};
        return ok(friends_list(data, **user));
    });
}

Answer friend_action(State& state, const ApiRequest& request, const std::string& what) {
    // Adding takes a name or a code under "who"; accepting and removing work on people already
    // listed and take only a username.
    const char* member = what == "add" ? "who" : "username";
    auto who = text_member(request.body, member);
    if (!who) {
        return who.error();
    }
    return state.change([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        if (what == "add") {
            return add_friend(data, **user, *who);
        }
        Json* other = user_by_name(data, *who);
        if (other == nullptr) {
            return refuse(404, "There is no such user.");
        }
        if (what == "accept") {
            // Only the side that was asked can accept: the request must run from the other user to
            // this one.
            if (!has_request(data, id_of(*other), id_of(**user))) {
                return refuse(409, fmt::format("{} has not asked to be friends.", *who));
            }
            remove_between(data, id_of(**user), id_of(*other));
            add_friendship(data, id_of(**user), id_of(*other));
            return ok({{"friends", true}});
        }
        // Reached for every word other than "add" and "accept". As remove_between also clears
        // requests, this ends a friendship, turns down an incoming request and withdraws one's
        // own.
        if (!remove_between(data, id_of(**user), id_of(*other))) {
            return refuse(409, fmt::format("You and {} are not friends.", *who));
        }
        return ok({{"friends", false}});
    });
}

Answer friend_profile(State& state, const ApiRequest& request) {
    const std::string& username = request.captures.at(0);
    return state.view([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        Json* other = user_by_name(data, username);
        // An unknown name and a user who is not a friend get the same answer, so the reply does
        // not tell them apart.
        if (other == nullptr || !are_friends(data, id_of(**user), id_of(*other))) {
            return refuse(403, "Only friends can see this profile.");
        }
        Json games = Json::array();
        for (const auto& entry : data.doc["library"]) {
            if (entry["user_id"] == id_of(*other)) {
                if (Json* game = game_by_id(data, entry["game_id"].get<std::int64_t>())) {
                    games.push_back({{"name", (*game)["name"]},
                                     {"cover_url", game->value("cover_url", "")},
                                     {"seconds", entry.value("seconds", 0)}});
                }
            }
        }
        Json activity = Json::array();
        const auto& all = data.doc["activity"];
        // Goes backwards from the end of the list, and the limit counts this user's entries, not
        // the rows passed over: it stops after 20 matches or at the start of the list.
        for (auto entry = all.rbegin(); entry != all.rend() && activity.size() < 20; ++entry) {
            if ((*entry)["user_id"] == id_of(*other)) {
                activity.push_back({{"kind", (*entry)["kind"]},
                                    {"game", (*entry)["game"]},
                                    {"detail", (*entry)["detail"]},
                                    {"created_at", (*entry)["created_at"]}});
            }
        }
        Json answer = person(*other);
        answer["created_at"] = other->value("created_at", "");
        answer["games"] = std::move(games);
        answer["activity"] = std::move(activity);
        return ok(answer);
    });
}

} // namespace tovrel::server
