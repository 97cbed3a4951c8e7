// The URL Standard's percent-encode sets, percent-encoding and percent-decoding, and the UTF-8
// conversion they rest on.
#include "net/url.hpp"
#include "net/url_internal.hpp"

namespace tovrel::net {
namespace url_detail {

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t c : code_points)
        append_utf8(out, c);
    return out;
}

bool in_encode_set(char32_t c, EncodeSet set) {
    // Each set is the one before it plus a few code points, so test from the widest down.
    switch (set) {
    case EncodeSet::application_x_www_form_urlencoded:
        if (c == U'!' || (c >= U'\'' && c <= U')') || c == U'~')
            return true;
        [[fallthrough]];
    case EncodeSet::component:
        if ((c >= U'$' && c <= U'&') || c == U'+' || c == U',')
            return true;
        [[fallthrough]];
    case EncodeSet::userinfo:
        if (c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' ||
            (c >= U'[' && c <= U'^') || c == U'|')
            return true;
        return in_encode_set(c, EncodeSet::path);
    case EncodeSet::path_segment:
        if (c == U'/' || c == U'%' || c == U'\\')
            return true;
        [[fallthrough]];
    case EncodeSet::path:
        if (c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}')
            return true;
        return in_encode_set(c, EncodeSet::query);
    case EncodeSet::special_query:
        if (c == U'\'')
            return true;
        [[fallthrough]];
    case EncodeSet::query:
        if (c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>')
            return true;
        return in_encode_set(c, EncodeSet::c0_control);
    case EncodeSet::fragment:
        if (c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`')
            return true;
        [[fallthrough]];
    case EncodeSet::c0_control:
        return is_c0_control(c) || c > 0x7E;
    }
    return false;
}

namespace {

constexpr std::string_view HEX_UPPER = "0123456789ABCDEF";

void append_percent_byte(std::string& out, unsigned char byte) {
    out.push_back('%');
    out.push_back(HEX_UPPER[byte >> 4]);
    out.push_back(HEX_UPPER[byte & 0x0F]);
}

} // namespace

void percent_encode_code_point(std::string& out, char32_t code_point, EncodeSet set) {
    if (!in_encode_set(code_point, set)) {
        append_utf8(out, code_point);
        return;
    }
    std::string bytes;
    append_utf8(bytes, code_point);
    for (const char byte : bytes)
        append_percent_byte(out, static_cast<unsigned char>(byte));
}

} // namespace url_detail

std::string percent_encode(std::string_view input, EncodeSet set) {
    // Byte by byte: every byte of a multi-byte sequence is above U+007E and so in every set,
    // which is what encoding the code point's UTF-8 form would give.
    std::string out;
    out.reserve(input.size());
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        if (url_detail::in_encode_set(byte, set)) {
            url_detail::append_percent_byte(out, byte);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // 1. If byte is not 0x25 (%), append byte to output.
        // 2. Otherwise, if byte is 0x25 (%) and the next two bytes after byte in input are not in
        //    the ranges 0x30 (0) to 0x39 (9), 0x41 (A) to 0x46 (F), and 0x61 (a) to 0x66 (f),
        //    all inclusive, append byte to output.
        // 3. Otherwise: append the byte whose hexadecimal value is the two bytes after byte, and
        //    skip those two bytes.
        const bool escaped = input[i] == '%' && i + 2 < input.size() &&
                             hex_digit_value(input[i + 1]) >= 0 &&
                             hex_digit_value(input[i + 2]) >= 0;
        if (!escaped) {
            out.push_back(input[i]);
            continue;
        }
        const int high = hex_digit_value(input[i + 1]);
        const int low = hex_digit_value(input[i + 2]);
        out.push_back(static_cast<char>((high << 4) | low));
        i += 2;
    }
    return out;
}

} // namespace tovrel::net
