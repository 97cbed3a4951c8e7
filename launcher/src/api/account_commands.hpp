// The account, store, library, profile, activity and administration commands that talk to the
// game server.
#pragma once

#include "core/command.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tovrel::api {

// Every row of this group: the account commands plus the store and administration rows below.
std::vector<CommandEntry> account_commands();

// fetch_catalog, fetch_library, fetch_profile, list_users, add_to_library, update_profile,
// fetch_activity, report_activity.
std::vector<CommandEntry> store_commands();

// create_user, remove_user, reset_password, set_price, upload_cover.
std::vector<CommandEntry> admin_commands();

// A refused sign-in reaches the page in the server's own words: every "401: " at the start of
// the text is removed, as often as it stands there in a row.
std::string strip_unauthorized_prefix(std::string_view message);

} // namespace tovrel::api
