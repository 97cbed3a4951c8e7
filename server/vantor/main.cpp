// vantor: uploads a game build to a Tovrel game server.
#include "options.hpp"
#include "packing.hpp"
#include "upload.hpp"

#include "common/crypto.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

#include <fmt/format.h>

namespace {

// Removes the archive vantor made itself, however it ends.
struct TemporaryFile {
    // Empty until run() has chosen a name for its own archive, and an empty path removes nothing.
    // A .zip the user passed must never be stored here, because the destructor would delete it. A
    // copy would delete the same file a second time.
    std::filesystem::path path;
    // Takes the error_code form of remove, since an exception leaving a destructor would end the
    // program.
    ~TemporaryFile() {
        if (!path.empty()) {
            std::error_code error;
            std::filesystem::remove(path, error);
        }
    }
};

// Judges by file type and extension alone and does not open the file. A folder named "build.zip"
// is not a regular file, so it is packed like other folders, while "Game.ZIP" is lowered to ".zip"
// and accepted.
bool is_zip_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    auto extension = path.extension().string();
    for (auto& c : extension) {
        // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".zip";
}

int run(const tovrel::vantor::Options& options) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path source = options.file;
    fs::path archive;
    TemporaryFile made;
    if (is_zip_file(source)) {
        archive = source;
    } else if (fs::is_directory(source, error)) {
        // Set before packing starts, so a half-written archive is also removed when pack_folder
        // fails. The random part keeps runs at the same time from sharing a name.
        made.path = fs::temp_directory_path(error) /
                    fmt::format("vantor-{}.zip", tovrel::server::random_hex(8));
        auto packed = tovrel::vantor::pack_folder(source, made.path);
        if (!packed) {
            fmt::print(stderr, "vantor: {}\n", packed.error());
            return 1;
        }
        archive = made.path;
        fmt::print("zipped {} files from {}\n", *packed, source.string());
    } else {
        fmt::print(stderr, "vantor: {} is neither a build folder nor a .zip file\n",
                   source.string());
        return 1;
    }

    auto answer = tovrel::vantor::upload(options, archive);
    // No answer means the upload never completed; a status outside 200 to 299 means that the
    // server replied and did not take the build.
    if (!answer) {
        fmt::print(stderr, "vantor: {}\n", answer.error());
        return 1;
    }
    if (answer->status < 200 || answer->status > 299) {
        fmt::print(stderr, "vantor: the server refused the upload ({}): {}\n", answer->status,
                   answer->body);
        return 1;
    }
    // The false argument makes a malformed body come back as a discarded value, not an exception,
    // so the next test can report it.
    auto reply = nlohmann::json::parse(answer->body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("build")) {
        fmt::print(stderr, "vantor: the server's answer is not understood: {}\n", answer->body);
        return 1;
    }
    const auto& build = reply["build"];
    fmt::print("uploaded {} {} for {} on {}: build {}, {} bytes, sha256 {}{}\n", options.game,
               options.version, options.platform, options.channel, build.value("id", 0),
               build.value("size", 0), build.value("sha256", ""),
               reply.value("new_game", false) ? " (new game)" : "");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = tovrel::vantor::parse_options(args);
    // parse_options gives no value both for help and for errors, having printed the text already.
    // Only the first argument is looked at here to tell them apart: 0 for help, 2 otherwise.
    if (!options) {
        bool asked_for_help = !args.empty() && (args[0] == "--help" || args[0] == "-h");
        return asked_for_help ? 0 : 2;
    }
    // Must come before the first curl call; the cleanup waits until run() has returned and the
    // handle made in upload() is gone.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = run(*options);
    curl_global_cleanup();
    return status;
}
