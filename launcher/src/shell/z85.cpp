// Z85 encoding and the per-run invoke key.
#include "shell/z85.hpp"

#include "platform/random_bytes.hpp"

#include <array>
#include <cstdint>

namespace tovrel::shell {
namespace {

constexpr std::string_view Z85_ALPHABET =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

} // namespace

std::optional<std::string> z85_encode(std::span<const unsigned char> bytes) {
    if (bytes.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) |
                              (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> group{};
        for (int k = 4; k >= 0; --k) {
            group[static_cast<std::size_t>(k)] = Z85_ALPHABET[value % 85];
            value /= 85;
        }
        out.append(group.data(), group.size());
    }
    return out;
}

std::optional<std::string> fresh_invoke_key() {
    std::array<unsigned char, 16> bytes{};
    if (!platform::fill_random_bytes(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return z85_encode(bytes);
}

} // namespace tovrel::shell
