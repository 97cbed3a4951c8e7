// The server connection: the address rule, the request routine on HTTP_CLIENT and the mapping
// of an answer to a JSON value or a message text.
#include "net/server_connection.hpp"

#include "core/json_text.hpp"
#include "net/encoding.hpp"
#include "net/http.hpp"
#include "net/http_status.hpp"
#include "net/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tovrel::net {
namespace {

constexpr std::string_view SERVER_OFF = "Tovrel's server is off right now. Try again later.";
constexpr std::size_t REFUSAL_LENGTH = 300;

// The characters with the Unicode White_Space property, as UTF-8.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::string_view trim_white_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        for (const auto space : WHITE_SPACE) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

bool is_local_host(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// The first `count` Unicode scalar values of valid UTF-8 text (the decoder's output).
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        const auto lead = static_cast<unsigned char>(text[end]);
        end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return std::string(text.substr(0, std::min(end, text.size())));
}

std::string content_type_of(const HttpAnswer& answer) {
    for (const auto& [name, value] : answer.headers) {
        if (name == "content-type") {
            return value;
        }
    }
    return {};
}

bool is_valid_header_value(std::string_view value) {
    return std::ranges::all_of(value, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 32 && b <= 126);
    });
}

} // namespace

[[nodiscard]] Result<std::string> normalize_server(std::string_view address) {
    // 1. Trim Unicode white space.
    const std::string_view trimmed = trim_white_space(address);
    // 2. The URL parser decides what an address is; its reason is not for the user.
    auto url = parse_url(trimmed);
    if (!url) {
        return fail(fmt::format("not a server address: {}", address));
    }
    // 3-5. https anywhere, http only on this PC, and never credentials in the address.
    const std::string host = url->host.value_or("");
    const bool scheme_allowed =
        url->scheme == "https" || (url->scheme == "http" && is_local_host(host));
    if (!scheme_allowed || !url->username.empty() || !url->password.empty()) {
        return fail("the server address must start with https://");
    }
    // 6. The standard's serialisation without any trailing "/".
    std::string normalized = url->serialize();
    while (!normalized.empty() && normalized.back() == '/') {
        normalized.pop_back();
    }
    return normalized;
}

HttpRequest with_token(HttpRequest request, std::string_view token) {
    if (request.failed) {
        return request;
    }
    if (!is_valid_header_value(token)) {
        request.failed = true;
        request.failure = "the sign-in token is not a valid header value";
        return request;
    }
    request.headers.emplace_back("x-token", std::string(token));
    return request;
}

[[nodiscard]] Result<HttpAnswer> send_on_shared_client(const HttpRequest& request) {
    return HTTP_CLIENT->send(request);
}

bool looks_like_html(std::string_view text) {
    return text.find('<') != std::string_view::npos;
}

[[nodiscard]] Result<Json> read_answer(const HttpAnswer& answer) {
    // 1. The status comes first.
    const long status = answer.status;
    // 2. The whole body, decoded by its charset.
    if (answer.body_failed) {
        return fail(std::string(CANNOT_REACH));
    }
    const std::string text = decode_body(answer.body, content_type_of(answer));
    // 3. Success is one JSON value.
    if (status >= 200 && status <= 299) {
        if (auto value = parse_json_text(text)) {
            return std::move(*value);
        }
        return fail(std::string(NOT_UNDERSTOOD));
    }
    // 4. The page signs the user out on this prefix.
    if (status == 401) {
        return fail("401: " + text);
    }
    const bool says_nothing = text.empty() || looks_like_html(text);
    // 5. A gateway's error page means the server behind it is down.
    if ((status == 502 || status == 503 || status == 504) && says_nothing) {
        return fail(std::string(SERVER_OFF));
    }
    // 6. Any other status without a readable reason.
    if (says_nothing) {
        return fail(fmt::format("the server said {} {}", status, reason_phrase(status)));
    }
    // 7. The server's own reason, cut to what the status bar can show.
    return fail(first_characters(text, REFUSAL_LENGTH));
}

[[nodiscard]] Result<Json> api_request(std::string_view server, std::string_view token,
                                       std::string_view path, const std::optional<Json>& body) {
    // 1. The address rule; nothing is sent to an address it refuses.
    auto base = normalize_server(server);
    if (!base) {
        return fail(base.error());
    }
    // 2-3. The URL as text; a body makes it a JSON POST.
    HttpRequest request;
    request.url = *base + std::string(path);
    if (body) {
        request.method = "POST";
        request.headers.emplace_back("content-type", "application/json");
        request.body = write_json(*body);
    }
    // 4-5. The token always goes along; any failure to get an answer reads the same.
    auto answer = send_on_shared_client(with_token(std::move(request), token));
    if (!answer) {
        return fail(std::string(CANNOT_REACH));
    }
    // 6.
    return read_answer(*answer);
}

} // namespace tovrel::net
