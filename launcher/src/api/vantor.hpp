// run_vantor: runs the maker's upload tool with the page's arguments and hands back what it
// printed.
#pragma once

#include "core/command.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::api {

std::vector<CommandEntry> vantor_commands();

// The tool's file name on this platform.
std::string vantor_file_name();

// "vantor was not found: build it with `...` in server/"
extern const std::string_view VANTOR_NOT_FOUND;

// The folders searched for the tool, in order: beside the running executable (when its path is
// known), then the build output folder.
std::vector<std::filesystem::path> vantor_places();

// The tool's path in the first folder that holds it: an entry that, links followed, exists and
// is not a folder.
std::optional<std::filesystem::path> find_vantor(const std::vector<std::filesystem::path>& places);

// Runs the tool with standard input from the null device and both outputs captured: its standard
// output then its standard error, decoded as UTF-8; a failure carries that same text when the
// tool exited with another status than 0.
[[nodiscard]] Result<std::string> run_vantor_tool(const std::filesystem::path& tool,
                                                  const std::vector<std::string>& args);

} // namespace tovrel::api
