// The answer helpers and body readers shared by every route.
#include "api.hpp"

#include <charconv>

#include <fmt/format.h>

namespace tovrel::server {

// Builds every reply as an Answer, and lets the readers hand back a ready refusal in place of a
// value, so a handler can return `.error()` unchanged.
Answer ok(const Json& value, int status) {
    return Answer{status, value.dump(), "application/json"};
}

Answer refuse(int status, std::string reason) {
    return Answer{status, std::move(reason), "text/plain; charset=utf-8"};
}

Checked<std::string> text_member(const Json& body, const std::string& key) {
    auto member = body.find(key);
    if (member == body.end() || !member->is_string()) {
        return std::unexpected(refuse(400, fmt::format("`{}` must be a text", key)));
    }
    return member->get<std::string>();
}

Checked<std::int64_t> integer_member(const Json& body, const std::string& key) {
    auto member = body.find(key);
    if (member == body.end() || !(member->is_number_integer())) {
        return std::unexpected(refuse(400, fmt::format("`{}` must be a whole number", key)));
    }
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 gets this far;
    // converted to int64 it would turn negative.
    if (member->is_number_unsigned() && member->get<std::uint64_t>() > INT64_MAX) {
        return std::unexpected(refuse(400, fmt::format("`{}` is out of range", key)));
    }
    return member->get<std::int64_t>();
}

Checked<std::int64_t> path_id(const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first foreign character, so "12x" yields 12 with `end` short of the
    // text's end. Empty and overflowing texts set `error`; "-5" passes.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::unexpected(refuse(404, "no such item"));
    }
    return value;
}

} // namespace tovrel::server
