// Z85 (ZeroMQ RFC 32): four bytes as five printable characters; the form of the invoke key.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace tovrel::shell {

// Nothing when the length is not a multiple of four.
std::optional<std::string> z85_encode(std::span<const unsigned char> bytes);

// A fresh key for one run: 16 bytes from the system's random source, 20 characters of Z85.
// Nothing when the random source fails.
std::optional<std::string> fresh_invoke_key();

} // namespace tovrel::shell
