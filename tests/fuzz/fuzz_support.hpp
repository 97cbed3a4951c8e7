// What the fuzz targets share: splitting an input into fields, and the checks that end a run
// with a message when a property the target holds the code to is broken.
#pragma once

#include "core/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tovrel::fuzz {

// Lines first, then the remaining bytes: lines keep the seeds readable and let libFuzzer's
// mutations move bytes between fields.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The bytes up to the next LF (not included), or all that is left when there is none.
    std::string_view line() {
        const std::size_t end = rest_.find('\n');
        const std::string_view field = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return field;
    }

    // Everything not yet taken.
    std::string_view rest() {
        const std::string_view field = rest_;
        rest_ = {};
        return field;
    }

  private:
    std::string_view rest_;
};

// Ends the run (libFuzzer saves the input) with both texts shown.
[[noreturn]] inline void fail_check(const char* what, std::string_view first,
                                    std::string_view second = "") {
    std::fprintf(stderr, "%s:\n  %.*s\n  %.*s\n", what, static_cast<int>(first.size()),
                 first.data(), static_cast<int>(second.size()), second.data());
    std::abort();
}

inline void require_utf8(const char* what, std::string_view text) {
    if (utf8_lossy(text) != text) {
        fail_check(what, text);
    }
}

} // namespace tovrel::fuzz
