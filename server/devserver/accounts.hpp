// Accounts and sign-in: passwords as salted PBKDF2 hashes, tokens stored only as SHA-256 hashes.
#pragma once

#include "api.hpp"
#include "state.hpp"

namespace tovrel::server {

Answer login(State& state, const ApiRequest& request);
Answer logout(State& state, const ApiRequest& request);
Answer change_password(State& state, const ApiRequest& request);

// Administration (developers only).
Answer list_users(State& state, const ApiRequest& request);
Answer create_user(State& state, const ApiRequest& request);
Answer remove_user(State& state, const ApiRequest& request);
Answer reset_password(State& state, const ApiRequest& request);

// Adds an account; the caller has checked the name, the role and the password. Gives its id.
std::int64_t add_account(Data& data, const std::string& username, const std::string& role,
                         const std::string& password_hash, const std::string& display_name,
                         const std::string& avatar);

// The reason a new user name or password is refused, or an empty text.
std::string username_problem(Data& data, const std::string& username);
std::string password_problem(const std::string& password);

} // namespace tovrel::server
