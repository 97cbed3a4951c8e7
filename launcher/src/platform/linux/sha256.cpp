// SHA-256 over OpenSSL's EVP interface.
#include "platform/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>

namespace tovrel::platform {

// Hashes data piece by piece: create sets up an OpenSSL digest context, update feeds it in call
// order, and hex_digest finishes it and turns the bytes into text through digest_hex. State owns
// the context, so it is freed with the object. A moved-from Sha256 has no state, so neither update
// nor hex_digest may be called on it.
struct Sha256::State {
    struct Cleanup {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Cleanup> context;
};

Result<Sha256> Sha256::create() {
    auto state = std::make_unique<State>();
    state->context.reset(EVP_MD_CTX_new());
    if (!state->context || EVP_DigestInit_ex(state->context.get(), EVP_sha256(), nullptr) != 1) {
        const char* reason = ERR_reason_error_string(ERR_get_error());
        return fail("SHA-256 is not available: " +
                    std::string(reason != nullptr ? reason : "no reason given"));
    }
    return Sha256(std::move(state));
}

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    EVP_DigestUpdate(state_->context.get(), data, size);
}

std::string Sha256::hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    // Finishing ends the context, so no update or second hex_digest may follow. length becomes 32
    // for SHA-256, and only that many bytes are turned into text.
    EVP_DigestFinal_ex(state_->context.get(), bytes.data(), &length);
    return digest_hex(bytes.data(), length);
}

} // namespace tovrel::platform
