// Sign-in, sign-out, passwords and the developer's account administration. Password hashing is
// slow on purpose, so it runs outside the state's lock, between a look and a change.
#include "accounts.hpp"

#include "clock.hpp"
#include "common/crypto.hpp"
#include "records.hpp"

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Answers account requests from the users and sessions kept in `data.doc`. The handlers read
// inside `state.view` and alter inside `state.change`. Those that hash a password look first,
// hash, then check again inside the change, because an account or a sign-in may have gone
// meanwhile. A session stores the SHA-256 of its token and not the token, so a request's token is
// hashed before it is compared with stored sessions.
constexpr std::size_t TOKEN_BYTES = 32;
constexpr std::size_t MAX_USERNAME_LENGTH = 32;
constexpr std::size_t MAX_PASSWORD_LENGTH = 1024;
constexpr std::string_view FRIEND_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Only A to Z are folded, so "Ann" equals "ann", and bytes outside ASCII must match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Draws codes of the form XXXX-XXXX until no user has the one drawn. The code is unique only if
// the account is added under the same `state.change`.
std::string new_friend_code(Data& data) {
    for (;;) {
        std::string code =
            random_text(4, FRIEND_CODE_ALPHABET) + "-" + random_text(4, FRIEND_CODE_ALPHABET);
        if (find_by(data.doc["users"], "friend_code", code) == nullptr) {
            return code;
        }
    }
}

// Ends the user's sessions except the one whose token hash is `kept_hash`. Left at its default it
// equals no SHA-256 text, which has 64 digits, so every session of the user ends.
void end_sessions(Data& data, std::int64_t user_id, const std::string& kept_hash = {}) {
    auto& sessions = data.doc["sessions"];
    for (auto session = sessions.begin(); session != sessions.end();) {
        if ((*session)["user_id"] == user_id && (*session)["token_hash"] != kept_hash) {
            // erase returns the entry after the removed one; advancing as well would skip it.
            session = sessions.erase(session);
        } else {
            ++session;
        }
    }
}

void erase_where(Json& list, const std::function<bool(const Json&)>& matches) {
    for (auto entry = list.begin(); entry != list.end();) {
        entry = matches(*entry) ? list.erase(entry) : entry + 1;
    }
}

// Copies of the two fields, so that the slow hashing needs no pointer into the document after the
// view has ended.
struct StoredLogin {
    std::int64_t id = 0;
    std::string password_hash;
};

} // namespace

// An empty result means the name can be used. That holds only while the lock is held, so
// create_user asks again inside its change.
std::string username_problem(Data& data, const std::string& username) {
    if (username.empty() || username.size() > MAX_USERNAME_LENGTH) {
        return fmt::format("A username has 1 to {} characters.", MAX_USERNAME_LENGTH);
    }
    for (char c : username) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
        if (!allowed) {
            return "A username may hold only letters a to z, digits, '_', '-' and '.'.";
        }
    }
    // Both names pass the loop above because '.' is allowed, but in a path they mean the current
    // and the parent directory.
    if (username == "." || username == "..") {
        return "That username cannot be used.";
    }
    for (const auto& user : data.doc["users"]) {
        if (same_ignoring_ascii_case(user["username"].get<std::string>(), username)) {
            // create_user compares this exact text to choose between 409 and 400, so the two must
            // change together.
            return "That username is taken.";
        }
    }
    return {};
}

std::string password_problem(const std::string& password) {
    // The size is in bytes, so a letter outside ASCII counts more than once in UTF-8.
    if (password.size() < MIN_PASSWORD_LENGTH) {
        return fmt::format("A password needs at least {} characters.", MIN_PASSWORD_LENGTH);
    }
    if (password.size() > MAX_PASSWORD_LENGTH) {
        return "That password is too long.";
    }
    return {};
}

// Checks nothing itself: the caller must have passed `username` through username_problem in the
// same change, and gives the password already hashed. Returns the new account's id.
std::int64_t add_account(Data& data, const std::string& username, const std::string& role,
                         const std::string& password_hash, const std::string& display_name,
                         const std::string& avatar) {
    std::int64_t id = take_next_id(data, "user");
    data.doc["users"].push_back({{"id", id},
                                 {"username", username},
                                 {"role", role},
                                 {"display_name", display_name},
                                 {"avatar", avatar},
                                 {"created_at", utc_now_text()},
                                 {"password_hash", password_hash},
                                 {"friend_code", new_friend_code(data)},
                                 {"play_seconds", 0}});
    return id;
}

// A missing field, an unknown name and a wrong password all get the same 401. The plain token
// appears only in the answer, so a client that loses it must sign in again.
Answer login(State& state, const ApiRequest& request) {
    auto username = text_member(request.body, "username");
    auto password = text_member(request.body, "password");
    if (!username || !password) {
        return refuse(401, "Wrong username or password.");
    }
    auto stored = state.view([&](Data& data) -> std::optional<StoredLogin> {
        if (Json* user = user_by_name(data, *username)) {
            return StoredLogin{(*user)["id"].get<std::int64_t>(),
                               (*user)["password_hash"].get<std::string>()};
        }
        return std::nullopt;
    });
    // An unknown name costs as much as a wrong password, so timing does not tell names apart.
    static const std::string UNKNOWN_USER_HASH = hash_password("not a password of anyone");
    bool matches = password_matches(*password, stored ? stored->password_hash : UNKNOWN_USER_HASH);
    if (!stored || !matches) {
        return refuse(401, "Wrong username or password.");
    }
    std::string token = random_hex(TOKEN_BYTES);
    return state.change([&](Data& data) -> Answer {
        Json* user = user_by_id(data, stored->id);
        // The password was checked against a copy. If the account was removed or its hash replaced
        // since, that check no longer counts and no session may start.
        if (user == nullptr || (*user)["password_hash"] != stored->password_hash) {
            return refuse(401, "Wrong username or password.");
        }
        data.doc["sessions"].push_back({{"token_hash", sha256_hex(token)},
                                        {"user_id", stored->id},
                                        {"created_at", utc_now_text()}});
        return ok({{"token", token}, {"username", (*user)["username"]}, {"role", (*user)["role"]}});
    });
}

// Ends only the session of the token sent; the user's other sign-ins go on.
Answer logout(State& state, const ApiRequest& request) {
    return state.change([&](Data& data) -> Answer {
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        // The capture hashes the token once, not again for each session.
        erase_where(data.doc["sessions"], [hash = sha256_hex(request.token)](const Json& s) {
            return s["token_hash"] == hash;
        });
        return ok({{"ok", true}});
    });
}

// A valid sign-in is not enough: the old password is asked for too, and is checked before the new
// one is judged.
Answer change_password(State& state, const ApiRequest& request) {
    auto old_password = text_member(request.body, "old");
    if (!old_password) {
        return old_password.error();
    }
    auto new_password = text_member(request.body, "new");
    if (!new_password) {
        return new_password.error();
    }
    auto stored = state.view([&](Data& data) -> Checked<StoredLogin> {
        auto user = signed_in(data, request);
        if (!user) {
            return std::unexpected(user.error());
        }
        // The first `*` opens the checked result, the second follows the pointer to the user's
        // record.
        return StoredLogin{(**user)["id"].get<std::int64_t>(),
                           (**user)["password_hash"].get<std::string>()};
    });
    if (!stored) {
        return stored.error();
    }
    if (!password_matches(*old_password, stored->password_hash)) {
        return refuse(403, "The current password is wrong.");
    }
    if (auto problem = password_problem(*new_password); !problem.empty()) {
        return refuse(400, problem);
    }
    std::string new_hash = hash_password(*new_password);
    return state.change([&](Data& data) -> Answer {
        // The session may have ended during the hashing, and the record must be found anew in this
        // view of the data.
        auto user = signed_in(data, request);
        if (!user) {
            return user.error();
        }
        (**user)["password_hash"] = new_hash;
        // Whoever else knew the old password is signed out; this sign-in stays.
        end_sessions(data, stored->id, sha256_hex(request.token));
        return ok({{"ok", true}});
    });
}

Answer list_users(State& state, const ApiRequest& request) {
    return state.view([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        Json accounts = Json::array();
        for (const auto& user : data.doc["users"]) {
            accounts.push_back(user_account_record(user));
        }
        return ok(accounts);
    });
}

// The checks run before the hashing so that a refused request does not pay for it.
Answer create_user(State& state, const ApiRequest& request) {
    auto username = text_member(request.body, "username");
    if (!username) {
        return username.error();
    }
    auto password = text_member(request.body, "password");
    if (!password) {
        return password.error();
    }
    auto role = text_member(request.body, "role");
    if (!role) {
        return role.error();
    }
    auto allowed = state.view([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        if (auto problem = username_problem(data, *username); !problem.empty()) {
            return refuse(problem == "That username is taken." ? 409 : 400, problem);
        }
        // Only a go-ahead: its status is read below and its body is never sent.
        return ok(nullptr);
    });
    if (allowed.status != 200) {
        return allowed;
    }
    if (*role != ROLE_DEVELOPER && *role != ROLE_FRIEND) {
        return refuse(400, "The role must be \"developer\" or \"friend\".");
    }
    if (auto problem = password_problem(*password); !problem.empty()) {
        return refuse(400, problem);
    }
    std::string hash = hash_password(*password);
    return state.change([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        if (auto problem = username_problem(data, *username); !problem.empty()) {
            // The other name rules depend on the text alone, which has already passed, so what can
            // fail here is a name taken during the hashing. Hence 409 without comparing texts.
            return refuse(409, problem);
        }
        std::int64_t id = add_account(data, *username, *role, hash, "", "");
        return ok({{"id", id}, {"username", *username}}, 201);
    });
}

// Removes the account and what refers to it in a single change, so no entry is left pointing at a
// missing user.
Answer remove_user(State& state, const ApiRequest& request) {
    auto id = path_id(request.captures.at(0));
    if (!id) {
        return id.error();
    }
    return state.change([&](Data& data) -> Answer {
        auto developer = signed_in_developer(data, request);
        if (!developer) {
            return developer.error();
        }
        // As the caller is a developer and stays, a removal cannot leave the server without one.
        if ((**developer)["id"] == *id) {
            return refuse(400, "You cannot remove your own account.");
        }
        if (user_by_id(data, *id) == nullptr) {
            return refuse(404, "There is no such account.");
        }
        const std::int64_t user = *id;
        auto& doc = data.doc;
        // Erasing shifts the later users in the array, so `developer` must not be followed from
        // here on.
        erase_where(doc["users"], [&](const Json& u) { return u["id"] == user; });
        erase_where(doc["sessions"], [&](const Json& s) { return s["user_id"] == user; });
        erase_where(doc["library"], [&](const Json& e) { return e["user_id"] == user; });
        erase_where(doc["activity"], [&](const Json& e) { return e["user_id"] == user; });
        // An entry goes when either of its two ids is the removed account's.
        erase_where(doc["friendships"],
                    [&](const Json& f) { return f["a"] == user || f["b"] == user; });
        erase_where(doc["requests"],
                    [&](const Json& r) { return r["from"] == user || r["to"] == user; });
        // Presence is kept beside the document, so the erasures above do not reach it.
        data.presence.erase(user);
        return ok({{"ok", true}});
    });
}

// Sets another password without asking for the old one; the developer's sign-in is the authority
// for it.
Answer reset_password(State& state, const ApiRequest& request) {
    auto id = path_id(request.captures.at(0));
    if (!id) {
        return id.error();
    }
    auto password = text_member(request.body, "password");
    if (!password) {
        return password.error();
    }
    auto allowed = state.view([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        // Refusing an unknown id here saves the hashing; the change below looks again, as the
        // account may be removed meanwhile.
        return user_by_id(data, *id) ? ok(nullptr) : refuse(404, "There is no such account.");
    });
    if (allowed.status != 200) {
        return allowed;
    }
    if (auto problem = password_problem(*password); !problem.empty()) {
        return refuse(400, problem);
    }
    std::string hash = hash_password(*password);
    return state.change([&](Data& data) -> Answer {
        if (auto developer = signed_in_developer(data, request); !developer) {
            return developer.error();
        }
        Json* user = user_by_id(data, *id);
        if (user == nullptr) {
            return refuse(404, "There is no such account.");
        }
        (*user)["password_hash"] = hash;
        // No session is kept, so developers who reset their own password this way are signed out
        // too.
        end_sessions(data, *id);
        return ok({{"ok", true}});
    });
}

} // namespace tovrel::server
