// Digests, random bytes and password hashes for the development server and the upload tool.
#pragma once

#include "platform/sha256.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel::server {

// A SHA-256 digest fed piece by piece; `hex()` gives 64 lower-case hexadecimal digits.
class Sha256 {
  public:
    Sha256();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    [[nodiscard]] std::string hex();

  private:
    platform::Sha256 digest_;
};

std::string sha256_hex(std::string_view bytes);

// `count` bytes from the system's random source, written as 2 * count hexadecimal digits.
std::string random_hex(std::size_t count);

// Text of `length` characters drawn uniformly from `alphabet` with the system's random source.
std::string random_text(std::size_t length, std::string_view alphabet);

// 2 * size lower-case hexadecimal digits.
std::string to_hex(const unsigned char* data, std::size_t size);

// Fills `size` bytes from the system's random source; stops the program when it gives none.
void fill_random(unsigned char* data, std::size_t size);

// A password stored as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string hash_password(std::string_view password);
bool password_matches(std::string_view password, std::string_view stored);

} // namespace tovrel::server
