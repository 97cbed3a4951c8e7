// Helpers the URL parser's files share: code point classes, UTF-8 conversion, the percent-encode
// sets and host parsing. Not part of the net library's public surface.
#pragma once

#include "core/utf8.hpp"

#include "core/ascii.hpp"
#include "core/result.hpp"
#include "net/url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel::net::url_detail {

constexpr char32_t END_OF_INPUT = 0xFFFFFFFF;

using tovrel::ascii_lower;
using tovrel::hex_digit_value;
using tovrel::is_ascii_alpha;
using tovrel::is_ascii_alphanumeric;
using tovrel::is_ascii_digit;
using tovrel::is_ascii_hex_digit;
[[nodiscard]] constexpr bool is_c0_control(char32_t c) {
    return c <= 0x1F;
}
[[nodiscard]] constexpr bool is_c0_control_or_space(char32_t c) {
    return is_c0_control(c) || c == U' ';
}
[[nodiscard]] constexpr bool is_ascii_tab_or_newline(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r';
}
// U+0000 NULL, U+0009 TAB, U+000A LF, U+000D CR, U+0020 SPACE, U+0023 (#), U+002F (/), U+003A (:),
// U+003C (<), U+003E (>), U+003F (?), U+0040 (@), U+005B ([), U+005C (\), U+005D (]), U+005E (^),
// or U+007C (|).
[[nodiscard]] constexpr bool is_forbidden_host_code_point(char32_t c) {
    return c == 0 ||
           std::u32string_view(U"\t\n\r #/:<>?@[\\]^|").find(c) != std::u32string_view::npos;
}
[[nodiscard]] constexpr bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || is_c0_control(c) || c == U'%' || c == 0x7F;
}

// UTF-8 decode, each malformed sequence becoming U+FFFD (the standard's "UTF-8 decode without
// BOM or fail" is never needed: the parser takes scalar values).
[[nodiscard]] inline std::u32string decode_utf8(std::string_view bytes) {
    return utf8_code_points(bytes);
}
using ::tovrel::append_utf8;
[[nodiscard]] std::string encode_utf8(std::u32string_view code_points);

[[nodiscard]] bool in_encode_set(char32_t code_point, EncodeSet set);
// UTF-8 percent-encode one code point with `set`, appending to `out`.
void percent_encode_code_point(std::string& out, char32_t code_point, EncodeSet set);

[[nodiscard]] bool is_special_scheme(std::string_view scheme);
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

// The standard's domain to ASCII over code points.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::u32string_view domain,
                                                         bool be_strict);

// The host parser; the result is the host's serialisation.
[[nodiscard]] Result<std::string> parse_host(std::u32string_view input, bool is_opaque);

} // namespace tovrel::net::url_detail
