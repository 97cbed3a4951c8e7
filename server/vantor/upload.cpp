// The upload over libcurl: the archive is streamed from disk as the POST body.
#include "upload.hpp"

#include "net/curl_setup.hpp"
#include "platform/files.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

namespace tovrel::vantor {
namespace {

constexpr long CONNECT_TIMEOUT_SECONDS = 10;

// curl may call this several times for one reply, each time with a piece that is not
// null-terminated, so the pieces are appended by length. Returning any other count than the one
// received makes curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Percent-encodes a query value, so that "A&B" becomes "A%26B" and does not start a new parameter.
// The memory belongs to curl and must go back through curl_free.
std::string escaped(CURL* curl, const std::string& text) {
    std::unique_ptr<char, decltype(&curl_free)> value(
        curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())), &curl_free);
    return value ? std::string(value.get()) : std::string();
}

// A CR or LF in the token would end its header line and begin another. Tab is let through, and so
// are bytes from 128 up, which the unsigned type keeps from comparing as negative.
bool has_header_breaking_byte(const std::string& text) {
    for (unsigned char c : text) {
        if ((c < 32 && c != '\t') || c == 127) {
            return true;
        }
    }
    return false;
}

} // namespace

std::expected<std::string, std::string> server_base(const std::string& server) {
    std::string base = server;
    while (!base.empty() && (base.back() == '/' || base.back() == ' ')) {
        base.pop_back();
    }
    while (!base.empty() && base.front() == ' ') {
        base.erase(base.begin());
    }
    // The lowered copy is only for comparing; the caller gets the address in the case it was
    // typed.
    auto lower = base;
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower.starts_with("https://")) {
        return base;
    }
    for (const char* local : {"http://localhost", "http://127.0.0.1", "http://[::1]"}) {
        // substr throws when its start lies past the end, so the start is capped at the length of
        // the address.
        std::string_view rest =
            std::string_view(lower).substr(std::min(lower.size(), std::strlen(local)));
        if (lower.starts_with(local) && (rest.empty() || rest[0] == ':' || rest[0] == '/')) {
            return base;
        }
    }
    return std::unexpected("the server address must start with https:// (plain http only for "
                           "localhost, 127.0.0.1 or [::1])");
}

std::expected<UploadAnswer, std::string> upload(const Options& options,
                                                const std::filesystem::path& archive) {
    // The address and token are checked before the archive is opened or a connection made.
    auto base = server_base(options.server);
    if (!base) {
        return std::unexpected(base.error());
    }
    if (has_header_breaking_byte(options.token)) {
        return std::unexpected("the token holds characters a request header cannot carry");
    }
    std::error_code error;
    auto size = std::filesystem::file_size(archive, error);
    platform::UniqueFile file = platform::open_file(archive, "rb");
    if (error || !file) {
        return std::unexpected(fmt::format("cannot read {}", archive.string()));
    }
    net::EasyHandle curl(curl_easy_init());
    if (!curl) {
        return std::unexpected("cannot start the HTTP client");
    }
    std::string url =
        fmt::format("{}/api/upload?game={}&version={}&platform={}&channel={}&launch={}&notes={}",
                    *base, escaped(curl.get(), options.game), escaped(curl.get(), options.version),
                    escaped(curl.get(), options.platform), escaped(curl.get(), options.channel),
                    escaped(curl.get(), options.launch), escaped(curl.get(), options.notes));
    auto headers =
        net::header_lines({{"content-type", "application/zip"}, {"x-token", options.token}});
    // No 100-continue round trip before the archive.
    if (!headers || !net::append_line(*headers, "Expect:")) {
        return std::unexpected(headers ? "out of memory" : headers.error());
    }
    std::string body;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers->get());
    // No read callback is set here, and curl's default one reads from this FILE* with fread. The
    // file, headers and body must all outlive curl_easy_perform.
    curl_easy_setopt(handle, CURLOPT_READDATA, file.get());
    // Announces the body length up front; a POST of unknown size would have to be sent in chunks.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    net::apply_common_options(handle, url, CONNECT_TIMEOUT_SECONDS);
    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        return std::unexpected(
            fmt::format("cannot reach {}: {}", *base, curl_easy_strerror(result)));
    }
    UploadAnswer answer;
    // curl writes this value through a pointer to long, so the type of status must stay long.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(body);
    return answer;
}

} // namespace tovrel::vantor
