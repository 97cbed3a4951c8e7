// The exception boundary. Nothing past the edge of a command call, a worker task, a bridge
// request, a GLib callback or a background thread expects an exception, so one that reaches
// such an edge ends there: as the call's message text where there is a call to settle, else as
// a line on the standard error stream. The process never ends for it.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace tovrel {

// "internal error: {what}" for the exception being handled (call inside a catch block).
std::string internal_error_text() noexcept;

// Runs `body` and keeps any exception it throws from going further; `where` names the edge in
// the line written for it.
template <class Body> void contain(std::string_view where, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        const std::string text = internal_error_text();
        std::fprintf(stderr, "tovrel: %.*s: %s\n", static_cast<int>(where.size()), where.data(),
                     text.c_str());
    }
}

} // namespace tovrel
