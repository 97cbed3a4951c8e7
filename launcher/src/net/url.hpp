// The WHATWG URL Standard's basic URL parser and serialiser, for what the launcher needs of it:
// special and non-special schemes, opaque paths, credentials, ports, IPv4/IPv6 and domain hosts
// (IDNA through ICU's UTS #46), the percent-encode sets, dot segments.
#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::net {

// A parsed URL record, as the standard defines it. `host` holds the serialised host (a domain,
// "[v6]", dotted IPv4, an opaque host or the empty host); `path` holds the segments, or one
// opaque path text when `opaque_path` is set.
struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool opaque_path = false;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    [[nodiscard]] bool is_special() const;
    // The URL serialiser (with fragment unless told otherwise): the standard's href.
    [[nodiscard]] std::string serialize(bool exclude_fragment = false) const;
    // The path serialiser ("/a/b", or the opaque path).
    [[nodiscard]] std::string serialize_path() const;
    // The origin serialisation ("null" for an opaque origin).
    [[nodiscard]] std::string origin() const;
};

// The basic URL parser without a state override. The input is UTF-8 (a malformed sequence counts
// as U+FFFD, as a browser's string conversion makes it). The failure text is the name of the
// validation error that made it fail (for tests and logs; callers show texts of their own).
[[nodiscard]] Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The standard's domain to ASCII (UTS #46 through ICU, beStrict false) of a UTF-8 domain; none on
// failure. An ASCII domain is only lowercased.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

// Percent-encode sets of the standard, and one of the launcher's own.
enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
    application_x_www_form_urlencoded,
    // The path set plus "/", "%" and "\": one path segment of a user's name, taken literally.
    path_segment,
};

// UTF-8 percent-encode every byte of `input` in the set (and every non-ASCII byte).
[[nodiscard]] std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decode to bytes.
[[nodiscard]] std::string percent_decode(std::string_view input);

} // namespace tovrel::net
