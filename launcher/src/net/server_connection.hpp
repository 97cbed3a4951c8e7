// The server connection: the address rule, the one shared HTTP client, the request routine
// that sends JSON with the sign-in token, and the mapping of every answer (but the build
// download) to a JSON value or a message text.
#pragma once

#include "core/json.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrel::net {

inline constexpr std::string_view CANNOT_REACH =
    "Cannot reach Tovrel. Check your internet; the server may also be off for a while.";
inline constexpr std::string_view NOT_UNDERSTOOD =
    "the server gave an answer this version does not understand";

// A request being built outside `api_request`. A request marked failed is never sent: sending
// it fails at once with `failure` as the HTTP client's error.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool failed = false;
    std::string failure;
};

// An answer that has arrived on the shared client, its body read whole. `body_failed` is set
// when the status and headers came but reading the body did not complete.
struct HttpAnswer {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    bool body_failed = false;
};

// The address rule: the base of every URL, or "not a server address: {}" /
// "the server address must start with https://".
[[nodiscard]] Result<std::string> normalize_server(std::string_view address);

// GET (no body) or POST (JSON body, compact, keys ascending) of normalised address + path on
// HTTP_CLIENT with `x-token`, mapped by `read_answer`.
[[nodiscard]] Result<Json> api_request(std::string_view server, std::string_view token,
                                       std::string_view path,
                                       const std::optional<Json>& body = std::nullopt);

// Adds `x-token`, or marks the request failed when the token holds a byte other than TAB and
// 32 to 126. A request already marked failed passes unchanged.
[[nodiscard]] HttpRequest with_token(HttpRequest request, std::string_view token);

// Sends a request on HTTP_CLIENT (built on first use) and reads the answer. The failure is the
// HTTP client's own error text; callers map it to CANNOT_REACH.
[[nodiscard]] Result<HttpAnswer> send_on_shared_client(const HttpRequest& request);

// The answer mapping: status first, the body decoded by its charset, then JSON or a message text.
[[nodiscard]] Result<Json> read_answer(const HttpAnswer& answer);

// True when the text holds "<" anywhere.
[[nodiscard]] bool looks_like_html(std::string_view text);

} // namespace tovrel::net
