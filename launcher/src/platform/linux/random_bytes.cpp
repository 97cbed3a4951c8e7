// Random bytes from OpenSSL's generator, seeded by the kernel.
#include "platform/random_bytes.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

namespace tovrel::platform {

// Works in pieces because RAND_bytes takes its length as an int: INT_MAX + 5 bytes take two calls,
// the second for 5. A failure midway leaves earlier pieces written, and size 0 succeeds without a
// call.
Result<void> fill_random_bytes(void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        const int piece = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(bytes, piece) != 1) {
            const char* reason = ERR_reason_error_string(ERR_get_error());
            return fail(reason != nullptr ? reason : "the system gave no random bytes");
        }
        bytes += piece;
        size -= static_cast<std::size_t>(piece);
    }
    return {};
}

} // namespace tovrel::platform
