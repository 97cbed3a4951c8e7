// Result: the outcome of everything that can fail with a message text the page shows.
#pragma once

#include <expected>
#include <string>

namespace tovrel {

template <class T> using Result = std::expected<T, std::string>;

// The failure side of a Result, so `return fail("text");` reads like the message it carries.
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

} // namespace tovrel
