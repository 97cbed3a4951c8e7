// Demo content for a new data folder: a developer, friends, games with covers and builds.
#pragma once

#include "state.hpp"

#include <filesystem>
#include <string>

namespace tovrel::server {

inline constexpr const char* DEMO_PASSWORD_ENV = "TOVREL_DEMO_PASSWORD";
inline constexpr const char* DEMO_PASSWORD_FILE = "demo-passwords.txt";

// Fills a state that has no accounts yet; leaves any other state alone. Passwords come from
// $TOVREL_DEMO_PASSWORD (one for every demo account) or are generated; either way they are
// printed and written to "demo-passwords.txt" (mode 0600) in the data folder. Returns an empty
// text on success, else the reason.
std::string fill_demo(State& state, const std::filesystem::path& demo_files);

} // namespace tovrel::server
