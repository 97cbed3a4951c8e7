// Sending a build archive to the game server's upload endpoint.
#pragma once

#include "options.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace tovrel::vantor {

struct UploadAnswer {
    long status = 0;
    std::string body;
};

// The server's answer, or the reason the upload could not be sent.
std::expected<UploadAnswer, std::string> upload(const Options& options,
                                                const std::filesystem::path& archive);

// The server address without trailing "/", or the reason it is refused: the token travels with
// the upload, so plain http is only for a server on this PC.
std::expected<std::string, std::string> server_base(const std::string& server);

} // namespace tovrel::vantor
