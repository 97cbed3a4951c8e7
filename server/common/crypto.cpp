// SHA-256 and random bytes for the development server and the upload tool, from the launcher's
// platform layer (OpenSSL on Linux, BCrypt on Windows).
#include "common/crypto.hpp"

#include "platform/random_bytes.hpp"
#include "platform/sha256.hpp"

#include <cstdlib>
#include <vector>

#include <fmt/format.h>

namespace tovrel::server {

std::string to_hex(const unsigned char* data, std::size_t size) {
    return platform::digest_hex(data, size);
}

// Without random bytes no token or salt is safe to hand out: the program stops.
void fill_random(unsigned char* data, std::size_t size) {
    if (auto filled = platform::fill_random_bytes(data, size); !filled) {
        fmt::print(stderr, "the system gave no random bytes: {}\n", filled.error());
        std::abort();
    }
}

namespace {

platform::Sha256 new_digest() {
    auto digest = platform::Sha256::create();
    if (!digest) {
        fmt::print(stderr, "{}\n", digest.error());
        std::abort();
    }
    return std::move(*digest);
}

} // namespace

Sha256::Sha256() : digest_(new_digest()) {}

void Sha256::update(const void* data, std::size_t size) {
    digest_.update(data, size);
}

std::string Sha256::hex() {
    return digest_.hex_digest();
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hex();
}

std::string random_hex(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    fill_random(bytes.data(), bytes.size());
    return to_hex(bytes.data(), bytes.size());
}

std::string random_text(std::size_t length, std::string_view alphabet) {
    std::string text;
    // Rejection sampling keeps every character equally likely.
    const unsigned limit = 256 - 256 % alphabet.size();
    while (text.size() < length) {
        unsigned char byte = 0;
        fill_random(&byte, 1);
        if (byte < limit) {
            text.push_back(alphabet[byte % alphabet.size()]);
        }
    }
    return text;
}

} // namespace tovrel::server
