// run_vantor: runs the maker's upload tool with the page's arguments.
#pragma once

#include "core/command.hpp"

#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> vantor_commands();

} // namespace tovrel::api
