// ASCII character classes, case and hexadecimal digits, written once for every caller, for
// bytes and code points alike: nothing above U+007F is a letter or a digit here, and it keeps
// its case. Header-only, so that the platform layer below core can use it too.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace tovrel {

// A byte or a code point (char, unsigned char, char32_t, int and such), never a string.
template <class C>
concept AsciiUnit = std::is_integral_v<C>;

template <AsciiUnit C> [[nodiscard]] constexpr bool is_ascii_digit(C c) {
    return c >= C('0') && c <= C('9');
}
template <AsciiUnit C> [[nodiscard]] constexpr bool is_ascii_alpha(C c) {
    return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
}
template <AsciiUnit C> [[nodiscard]] constexpr bool is_ascii_alphanumeric(C c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
template <AsciiUnit C> [[nodiscard]] constexpr C ascii_lower(C c) {
    return (c >= C('A') && c <= C('Z')) ? static_cast<C>(c + (C('a') - C('A'))) : c;
}

// The value of one hexadecimal digit of either case, or -1 for anything else.
template <AsciiUnit C> [[nodiscard]] constexpr int hex_digit_value(C c) {
    if (is_ascii_digit(c)) {
        return static_cast<int>(c - C('0'));
    }
    if (c >= C('a') && c <= C('f')) {
        return static_cast<int>(c - C('a')) + 10;
    }
    if (c >= C('A') && c <= C('F')) {
        return static_cast<int>(c - C('A')) + 10;
    }
    return -1;
}
template <AsciiUnit C> [[nodiscard]] constexpr bool is_ascii_hex_digit(C c) {
    return hex_digit_value(c) >= 0;
}

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = ascii_lower(c);
    }
    return lowered;
}

[[nodiscard]] inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace tovrel
