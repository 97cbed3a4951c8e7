// Random bytes from the system's preferred generator.
#include "platform/random_bytes.hpp"

#include "platform/windows/wide_text.hpp"

#include <bcrypt.h>

namespace tovrel::platform {

Result<void> fill_random_bytes(void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        NTSTATUS status = BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            return fail(windows::error_text(static_cast<DWORD>(status)));
        }
        bytes += piece;
        size -= piece;
    }
    return {};
}

} // namespace tovrel::platform
