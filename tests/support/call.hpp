// Running one command through a command table and waiting for it to settle.
#pragma once

#include "core/command.hpp"

#include <optional>

namespace tovrel::testing {

// The call's settlement, or none when the table did not take the name.
std::optional<Settlement> call_command(const CommandTable& table, const std::string& name,
                                       Json args, AppHandlePtr app = nullptr);

} // namespace tovrel::testing
