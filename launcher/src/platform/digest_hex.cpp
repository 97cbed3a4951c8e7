// The hexadecimal form of a digest, the same on every platform.
#include "platform/sha256.hpp"

#include <string_view>

namespace tovrel::platform {

std::string digest_hex(const unsigned char* bytes, std::size_t size) {
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(DIGITS[bytes[i] >> 4]);
        text.push_back(DIGITS[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace tovrel::platform
