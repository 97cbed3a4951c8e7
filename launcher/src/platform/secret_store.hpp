// The sign-in token kept between runs in the system's per-user protected storage: one entry of
// the launcher's own schema for the user of the system. The token never goes into a message.
#pragma once

#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {

// Writes `token` into the entry of application `app_id`, replacing what it held.
[[nodiscard]] Result<void> store_secret_token(std::string_view app_id, std::string_view token);

// Removes the entry; no entry counts as success.
[[nodiscard]] Result<void> remove_secret_token(std::string_view app_id);

// The token the entry holds, or none when there is no entry.
[[nodiscard]] Result<std::optional<std::string>> load_secret_token(std::string_view app_id);

} // namespace tovrel::platform
