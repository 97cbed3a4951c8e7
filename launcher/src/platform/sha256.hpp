// SHA-256 digests from the system's cryptography (OpenSSL on Linux, BCrypt on Windows).
#pragma once

#include "core/result.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace tovrel::platform {

// A digest fed piece by piece. `hex_digest` ends it: 64 lower-case hexadecimal digits.
class Sha256 {
  public:
    // Fails with the system's text when its digest cannot be set up.
    [[nodiscard]] static Result<Sha256> create();

    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(const void* data, std::size_t size);
    [[nodiscard]] std::string hex_digest();

    struct State;

  private:
    explicit Sha256(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// 64 lower-case hexadecimal digits of the 32 bytes of a digest.
[[nodiscard]] std::string digest_hex(const unsigned char* bytes, std::size_t size);

} // namespace tovrel::platform
