// Password hashing for the development server: PBKDF2-HMAC-SHA256 over OpenSSL.
#include "common/crypto.hpp"

#include "core/ascii.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <vector>

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// OWASP's 2023 advice is 600,000 for PBKDF2-HMAC-SHA256; this server signs in rarely, but the
// tests sign in often, so it stays at a third of that. Stored per hash, so it can be raised.
constexpr int PASSWORD_ITERATIONS = 200000;
// Each hash gets its own salt of 16 bytes, which stands in the stored text as 32 hexadecimal
// digits.
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t HASH_BYTES = 32;

// Decodes two digits to a byte, the high one first: "a5" gives 10 * 16 + 5 = 165. An odd length
// fails at once, while an empty text succeeds with no bytes. After a failure `out` may hold the
// pairs decoded before the bad one, so callers use it only on true.
bool from_hex(std::string_view text, std::vector<unsigned char>& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    // Stored hashes are written in lower case only.
    auto value = [](char c) { return c >= 'A' && c <= 'F' ? -1 : hex_digit_value(c); };
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = value(text[i]);
        int low = value(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> hash(HASH_BYTES);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(),
                      static_cast<int>(hash.size()), hash.data());
    return hash;
}

} // namespace

// The fresh salt makes two hashes of the same password differ. Salt and iteration count travel in
// the text, which is what lets password_matches repeat the computation.
std::string hash_password(std::string_view password) {
    std::vector<unsigned char> salt(SALT_BYTES);
    fill_random(salt.data(), salt.size());
    auto hash = pbkdf2(password, salt, PASSWORD_ITERATIONS);
    return fmt::format("pbkdf2-sha256${}${}${}", PASSWORD_ITERATIONS,
                       to_hex(salt.data(), salt.size()), to_hex(hash.data(), hash.size()));
}

bool password_matches(std::string_view password, std::string_view stored) {
    constexpr std::string_view PREFIX = "pbkdf2-sha256$";
    if (!stored.starts_with(PREFIX)) {
        return false;
    }
    std::string_view rest = stored.substr(PREFIX.size());
    auto first = rest.find('$');
    // When the first '$' is missing, npos is passed on as it is, since npos + 1 would wrap to 0
    // and search from the start again.
    auto second = rest.find('$', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return false;
    }
    // atoi gives 0 for a text that does not begin with a number, and the check below refuses that.
    int iterations = std::atoi(std::string(rest.substr(0, first)).c_str());
    std::vector<unsigned char> salt;
    std::vector<unsigned char> expected;
    // The length check must come before the comparison, which reads HASH_BYTES from both buffers.
    if (iterations <= 0 || !from_hex(rest.substr(first + 1, second - first - 1), salt) ||
        !from_hex(rest.substr(second + 1), expected) || expected.size() != HASH_BYTES) {
        return false;
    }
    auto hash = pbkdf2(password, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    return CRYPTO_memcmp(hash.data(), expected.data(), HASH_BYTES) == 0;
}

} // namespace tovrel::server
