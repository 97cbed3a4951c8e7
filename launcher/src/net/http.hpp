// HTTP_CLIENT: the one HTTP client of the process, on libcurl, built on first use and shared by
// every thread. It holds the settings every server request is sent with.
#pragma once

#include "core/result.hpp"
#include "net/server_connection.hpp"

#include <memory>

namespace tovrel::net {

inline constexpr long CONNECT_TIMEOUT_SECONDS = 10;
inline constexpr long REQUEST_TIMEOUT_SECONDS = 30;
inline constexpr long IDLE_CONNECTION_SECONDS = 90;
inline constexpr long KEEP_ALIVE_IDLE_SECONDS = 15;

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Sends the request and reads the whole answer. Fails with libcurl's error text when no
    // answer arrived; an answer whose body broke off comes back with `body_failed`.
    [[nodiscard]] virtual Result<HttpAnswer> send(const HttpRequest& request) const = 0;
};

// Builds a client with the shared settings; fails with libcurl's text when it cannot.
[[nodiscard]] Result<std::unique_ptr<HttpClient>> build_http_client();

// The process-wide client. The first use builds it (other threads wait); when building fails
// the process ends with "http client: {error}" on standard error.
struct SharedHttpClient {
    [[nodiscard]] const HttpClient& get() const;
    [[nodiscard]] const HttpClient* operator->() const { return &get(); }
};
inline constexpr SharedHttpClient HTTP_CLIENT{};

} // namespace tovrel::net
