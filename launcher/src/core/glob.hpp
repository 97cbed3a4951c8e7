// Matching a whole text against a pattern in which "*" stands for any run of characters, written
// once for the shell's access table and the platform's proxy bypass lists. Header-only, so that
// the platform layer below core can use it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovrel {

// Whether `pattern` matches all of `text`: "*" is any run of characters, none included; every
// other pattern character matches a text character when `same(pattern_char, text_char)` holds.
// The last "*" seen is where a mismatch resumes, so there is no recursion and the work stays
// within pattern length times text length.
template <class Same>
[[nodiscard]] constexpr bool glob_match(std::string_view pattern, std::string_view text,
                                        Same same) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && same(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace tovrel
