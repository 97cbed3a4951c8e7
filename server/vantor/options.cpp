// Parsing "--name value" pairs; every option but --launch and --notes is required.
#include "options.hpp"

#include <cstdio>
#include <map>

#include <fmt/format.h>

namespace tovrel::vantor {

const char* const USAGE =
    R"(usage: vantor --file PATH --game NAME --version V --platform P --channel C
              --server URL --token TOKEN [--launch START_FILE] [--notes TEXT]

Uploads one build of a game to a Tovrel game server. PATH is the build folder (zipped before
the upload, keeping each file's permissions) or a .zip archive (uploaded as it is). The game is
created on the server when it is new. Prints what it did on standard output; exits with 0 only
when the server took the build.
)";

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    // Each option name maps to the member of the local options object that receives its value, so
    // a new option needs an entry here. The pointers are used only inside this function.
    const std::map<std::string, std::string*> fields = {
        {"--file", &options.file},       {"--game", &options.game},
        {"--version", &options.version}, {"--platform", &options.platform},
        {"--channel", &options.channel}, {"--server", &options.server},
        {"--token", &options.token},     {"--launch", &options.launch},
        {"--notes", &options.notes},
    };
    // Records which names appeared, not whether their values hold text: --game "" counts as given.
    std::map<std::string, bool> given;
    // Each round starts at an option name and the assignment below steps over its value. With
    // --game Foo --version 2, i is 0 and then 2. A value is therefore never read as an option, so
    // --notes --help stores "--help" as the notes. A repeated option keeps its last value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            fmt::print("{}", USAGE);
            return std::nullopt;
        }
        auto field = fields.find(args[i]);
        if (field == fields.end()) {
            fmt::print(stderr, "vantor: unknown option {}\n{}", args[i], USAGE);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            fmt::print(stderr, "vantor: {} needs a value\n", args[i]);
            return std::nullopt;
        }
        *field->second = args[++i];
        given[field->first] = true;
    }
    for (const char* required :
         {"--file", "--game", "--version", "--platform", "--channel", "--server", "--token"}) {
        // Looking up an absent name inserts false, so an option never seen counts as missing. The
        // first one missing in list order ends the parse.
        if (!given[required]) {
            fmt::print(stderr, "vantor: {} is missing\n{}", required, USAGE);
            return std::nullopt;
        }
    }
    return options;
}

} // namespace tovrel::vantor
