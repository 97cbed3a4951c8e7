// The upload tool's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovrel::vantor {

struct Options {
    std::string file; // a build folder, or a .zip uploaded as it is
    std::string game;
    std::string version;
    std::string platform;
    std::string channel;
    std::string server;
    std::string token;
    std::string launch; // optional start file
    std::string notes;  // optional
};

// The options, or none after printing the reason to standard error.
std::optional<Options> parse_options(const std::vector<std::string>& args);

extern const char* const USAGE;

} // namespace tovrel::vantor
