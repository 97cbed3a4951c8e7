// SHA-256 from BCrypt's hash objects.
#include "platform/sha256.hpp"

#include "platform/windows/wide_text.hpp"

#include <bcrypt.h>

#include <array>
#include <utility>

namespace tovrel::platform {

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
    }
};

namespace {
constexpr std::size_t DIGEST_BYTES = 32;

std::string status_text(NTSTATUS status) {
    return windows::error_text(static_cast<DWORD>(status));
}

// One provider for the process, opened at first use and kept: BCrypt's providers are safe to
// share between threads, and opening one is the expensive step.
Result<BCRYPT_ALG_HANDLE> provider() {
    static const std::pair<BCRYPT_ALG_HANDLE, NTSTATUS> opened = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        NTSTATUS status = BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        return std::pair(handle, status);
    }();
    if (!BCRYPT_SUCCESS(opened.second)) {
        return fail("SHA-256 is not available: " + status_text(opened.second));
    }
    return opened.first;
}
} // namespace

Result<Sha256> Sha256::create() {
    auto algorithm = provider();
    if (!algorithm) {
        return fail(algorithm.error());
    }
    auto state = std::make_unique<State>();
    NTSTATUS status = BCryptCreateHash(*algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) {
        state->hash = nullptr;
        return fail("SHA-256 is not available: " + status_text(status));
    }
    return Sha256(std::move(state));
}

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0);
        bytes += piece;
        size -= piece;
    }
}

std::string Sha256::hex_digest() {
    std::array<unsigned char, DIGEST_BYTES> bytes{};
    BCryptFinishHash(state_->hash, bytes.data(), static_cast<ULONG>(bytes.size()), 0);
    return digest_hex(bytes.data(), bytes.size());
}

} // namespace tovrel::platform
