// The URL serialiser, the path serialiser and the origin of a URL record, and the special
// schemes with their default ports.
#include "net/url.hpp"
#include "net/url_internal.hpp"

#include <array>
#include <fmt/format.h>
#include <utility>

namespace tovrel::net {
namespace url_detail {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 6> SPECIAL_SCHEMES{{
    {"ftp", 21},
    {"file", -1},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

} // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& [name, port] : SPECIAL_SCHEMES) {
        if (name == scheme)
            return true;
    }
    return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& [name, port] : SPECIAL_SCHEMES) {
        if (name == scheme && port >= 0)
            return static_cast<std::uint16_t>(port);
    }
    return std::nullopt;
}

} // namespace url_detail

bool Url::is_special() const {
    return url_detail::is_special_scheme(scheme);
}

std::string Url::serialize_path() const {
    // 1. If url has an opaque path, then return url's path.
    if (opaque_path)
        return path.empty() ? std::string() : path.front();
    // 2. Let output be the empty string.
    // 3. For each segment of url's path: append U+002F (/) followed by segment to output.
    std::string output;
    for (const auto& segment : path) {
        output += '/';
        output += segment;
    }
    // 4. Return output.
    return output;
}

std::string Url::serialize(bool exclude_fragment) const {
    // 1. Let output be url's scheme and U+003A (:) concatenated.
    std::string output = scheme + ":";
    // 2. If url's host is non-null:
    if (host) {
        // 1. Append "//" to output.
        output += "//";
        // 2. If url includes credentials, then: append url's username to output; if url's
        //    password is not the empty string, then append U+003A (:), followed by url's
        //    password, to output; append U+0040 (@) to output.
        if (!username.empty() || !password.empty()) {
            output += username;
            if (!password.empty())
                output += ":" + password;
            output += '@';
        }
        // 3. Append url's host, serialized, to output.
        output += *host;
        // 4. If url's port is non-null, append U+003A (:) followed by url's port, serialized,
        //    to output.
        if (port)
            output += fmt::format(":{}", *port);
    }
    // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
    //    than 1, and url's path[0] is the empty string, then append U+002F (/) followed by
    //    U+002E (.) to output.
    if (!host && !opaque_path && path.size() > 1 && path[0].empty())
        output += "/.";
    // 4. Append the result of URL path serializing url to output.
    output += serialize_path();
    // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
    if (query)
        output += "?" + *query;
    // 6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
    //    followed by url's fragment, to output.
    if (!exclude_fragment && fragment)
        output += "#" + *fragment;
    // 7. Return output.
    return output;
}

std::string Url::origin() const {
    // "blob": the origin of the URL its path holds, when that is an http(s) URL.
    if (scheme == "blob") {
        const auto path_url = parse_url(serialize_path());
        if (path_url && (path_url->scheme == "http" || path_url->scheme == "https"))
            return path_url->origin();
        return "null";
    }
    // "ftp", "http", "https", "ws", "wss": the tuple origin (scheme, host, port), serialised.
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
        scheme == "wss") {
        std::string output = scheme + "://" + host.value_or(std::string());
        if (port)
            output += fmt::format(":{}", *port);
        return output;
    }
    // "file" is left to the implementation, and an opaque origin is the safe answer; every
    // other scheme has an opaque origin.
    return "null";
}

} // namespace tovrel::net
