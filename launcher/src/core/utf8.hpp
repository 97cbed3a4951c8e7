// UTF-8 both ways: writing a code point, and the Encoding Standard's decoder, which gives one
// U+FFFD for each maximal subpart of a malformed sequence. Header-only, so that the platform
// layer below core can use it too.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

inline void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// Calls `sink(code_point)` for every code point of `bytes`, in order.
template <class Sink> void for_each_utf8_code_point(std::string_view bytes, Sink&& sink) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        ++i;
        if (lead < 0x80) {
            sink(static_cast<char32_t>(lead));
            continue;
        }
        // The bounds of the second byte exclude overlong forms, surrogates and anything above
        // U+10FFFF; a byte that breaks a sequence ends it without being consumed.
        std::size_t needed = 0;
        char32_t code_point = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            code_point = lead & 0x0F;
            lower = lead == 0xE0 ? 0xA0 : 0x80;
            upper = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            code_point = lead & 0x07;
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            sink(REPLACEMENT_CHARACTER);
            continue;
        }
        bool complete = true;
        for (std::size_t seen = 0; seen < needed; ++seen) {
            if (i >= bytes.size()) {
                complete = false;
                break;
            }
            const auto next = static_cast<unsigned char>(bytes[i]);
            if (next < lower || next > upper) {
                complete = false;
                break;
            }
            lower = 0x80;
            upper = 0xBF;
            code_point = (code_point << 6) | (next & 0x3F);
            ++i;
        }
        sink(complete ? code_point : REPLACEMENT_CHARACTER);
    }
}

// The bytes as valid UTF-8, malformed sequences replaced.
inline std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for_each_utf8_code_point(bytes, [&](char32_t code_point) { append_utf8(out, code_point); });
    return out;
}

// The bytes as code points, malformed sequences replaced.
inline std::u32string utf8_code_points(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for_each_utf8_code_point(bytes, [&](char32_t code_point) { out.push_back(code_point); });
    return out;
}

} // namespace tovrel
