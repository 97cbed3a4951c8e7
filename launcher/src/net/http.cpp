// HTTP_CLIENT on libcurl: easy handles kept in a pool of idle ones, each keeping its open
// connections and TLS sessions for the next request that takes it, and one share for DNS answers.
//
// libcurl 7.88 does not support a shared connection cache or shared TLS sessions (with OpenSSL)
// between concurrent threads, so those stay per handle; a handle serves one request at a time
// and passes from thread to thread through the pool, which is how connections are reused
// across threads.
#include "net/http.hpp"

#include "core/ascii.hpp"
#include "net/curl_handles.hpp"
#include "net/curl_setup.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace tovrel::net {
namespace {

bool is_token_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (is_ascii_alphanumeric(b)) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header line libcurl would send as given: a name that is a token and a value that cannot
// end the line early or start another header.
bool is_sendable_header(const std::pair<std::string, std::string>& header) {
    const auto& [name, value] = header;
    return !name.empty() && std::ranges::all_of(name, is_token_byte) &&
           value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool has_header(const HttpRequest& request, std::string_view name) {
    return std::ranges::any_of(
        request.headers, [&](const auto& header) { return ascii_lower(header.first) == name; });
}

// What arrives while one request runs: the body, and the headers of the last answer (an
// interim 1xx answer's headers are dropped when the next status line comes).
struct Arrival {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool headers_complete = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* arrival = static_cast<Arrival*>(user);
    arrival->body.append(data, size * count);
    return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* arrival = static_cast<Arrival*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        arrival->headers.clear();
        arrival->headers_complete = false;
    } else if (line.empty()) {
        arrival->headers_complete = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        arrival->headers.emplace_back(ascii_lower(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(ShareHandle share) : share_(std::move(share)) {}

    static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<CurlHttpClient*>(user)->share_lock(data).lock();
    }
    static void unlock_share(CURL*, curl_lock_data data, void* user) {
        static_cast<CurlHttpClient*>(user)->share_lock(data).unlock();
    }

    Result<HttpAnswer> send(const HttpRequest& request) const override {
        if (request.failed) {
            return fail(request.failure.empty() ? std::string("the request was refused")
                                                : request.failure);
        }
        if (!std::ranges::all_of(request.headers, is_sendable_header)) {
            return fail("a header of the request is not a valid header line");
        }
        EasyHandle handle = take_handle();
        if (!handle) {
            return fail("could not start a request");
        }
        Arrival arrival;
        std::array<char, CURL_ERROR_SIZE> error_text{};
        HeaderList headers;
        const CURLcode result = perform(handle.get(), request, arrival, headers, error_text);
        long status = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        // Reset before pooling so the next user starts clean; open connections and TLS
        // sessions stay with the handle.
        curl_easy_reset(handle.get());
        give_back(std::move(handle));

        if (result != CURLE_OK && !(arrival.headers_complete && status != 0)) {
            return fail(error_text[0] != '\0' ? std::string(error_text.data())
                                              : std::string(curl_easy_strerror(result)));
        }
        HttpAnswer answer;
        answer.status = status;
        answer.headers = std::move(arrival.headers);
        answer.body = std::move(arrival.body);
        answer.body_failed = result != CURLE_OK;
        return answer;
    }

  private:
    std::mutex& share_lock(curl_lock_data data) {
        return share_locks_[static_cast<std::size_t>(data) % share_locks_.size()];
    }

    CURLcode perform(CURL* handle, const HttpRequest& request, Arrival& arrival,
                     HeaderList& headers, std::array<char, CURL_ERROR_SIZE>& error_text) const {
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text.data());
        curl_easy_setopt(handle, CURLOPT_SHARE, share_.get());
        apply_common_options(handle, request.url, CONNECT_TIMEOUT_SECONDS);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, REQUEST_TIMEOUT_SECONDS);
        curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, IDLE_CONNECTION_SECONDS);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, KEEP_ALIVE_IDLE_SECONDS);
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, KEEP_ALIVE_IDLE_SECONDS);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &arrival);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &arrival);

        auto lines = request.headers;
        if (!has_header(request, "accept")) {
            lines.emplace_back("accept", "*/*");
        }
        auto built = header_lines(lines);
        if (!built) {
            return CURLE_OUT_OF_MEMORY;
        }
        headers = std::move(*built);
        const bool sends_body = request.method != "GET" && request.method != "HEAD";
        bool listed = true;
        if (sends_body && !has_header(request, "content-type")) {
            listed = append_line(headers, "Content-Type:"); // not libcurl's form-encoding guess
        }
        // No 100-continue round trip before a body.
        if (!listed || !append_line(headers, "Expect:")) {
            return CURLE_OUT_OF_MEMORY;
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

        if (request.method == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            if (request.method != "POST") {
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            }
        }
        return curl_easy_perform(handle);
    }

    EasyHandle take_handle() const {
        {
            std::lock_guard lock(idle_mutex_);
            if (!idle_.empty()) {
                EasyHandle handle = std::move(idle_.back());
                idle_.pop_back();
                return handle;
            }
        }
        return EasyHandle(curl_easy_init());
    }

    void give_back(EasyHandle handle) const {
        std::lock_guard lock(idle_mutex_);
        idle_.push_back(std::move(handle));
    }

    // Declared in this order so the handles go before the share, and the share (whose cleanup
    // takes its own lock) before the locks.
    std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> share_locks_;
    ShareHandle share_;
    mutable std::mutex idle_mutex_;
    mutable std::vector<EasyHandle> idle_;
};

} // namespace

[[nodiscard]] Result<std::unique_ptr<HttpClient>> build_http_client() {
    // Safe to call more than once; libcurl counts the calls.
    if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        return fail(curl_easy_strerror(code));
    }
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (version == nullptr || (version->features & CURL_VERSION_SSL) == 0) {
        return fail("libcurl has no TLS support");
    }
    ShareHandle share(curl_share_init());
    if (!share) {
        return fail("could not create the shared connection data");
    }
    CURLSH* raw_share = share.get();
    auto client = std::make_unique<CurlHttpClient>(std::move(share));
    CURLSHcode code = curl_share_setopt(raw_share, CURLSHOPT_LOCKFUNC, &CurlHttpClient::lock_share);
    if (code == CURLSHE_OK) {
        code = curl_share_setopt(raw_share, CURLSHOPT_UNLOCKFUNC, &CurlHttpClient::unlock_share);
    }
    if (code == CURLSHE_OK) {
        code = curl_share_setopt(raw_share, CURLSHOPT_USERDATA, client.get());
    }
    if (code != CURLSHE_OK) {
        return fail(curl_share_strerror(code));
    }
    if (code = curl_share_setopt(raw_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        code != CURLSHE_OK) {
        return fail(curl_share_strerror(code));
    }
    // A handle that cannot be made now would fail every request later.
    if (!EasyHandle(curl_easy_init())) {
        return fail("could not create a request handle");
    }
    return std::unique_ptr<HttpClient>(std::move(client));
}

const HttpClient& SharedHttpClient::get() const {
    // Built once, by the first thread that needs it, and never destroyed: detached threads
    // may still send requests while the process exits.
    static const HttpClient* const CLIENT = [] {
        auto built = build_http_client();
        if (!built) {
            std::fputs(fmt::format("http client: {}\n", built.error()).c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
        return built->release();
    }();
    return *CLIENT;
}

} // namespace tovrel::net
