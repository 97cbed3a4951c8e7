// Reading a text from outside (a server's answer, the page's arguments) as one JSON value, with
// a bound on nesting so hostile input cannot make the reader build an arbitrarily deep value, and
// a text refused for its depth costs no memory beyond its own.
#pragma once

#include "core/json.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tovrel {

// Arrays and objects nested this deep are read; one level more is refused.
inline constexpr std::size_t MAX_JSON_DEPTH = 127;

// One JSON value with only JSON white space (space, TAB, LF, CR) around it; none for anything
// else (an empty text, a second value, a NUL byte, a byte order mark, nesting past
// MAX_JSON_DEPTH).
[[nodiscard]] std::optional<Json> parse_json_text(std::string_view text);

} // namespace tovrel
