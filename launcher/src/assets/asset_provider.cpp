// Look-up and Brotli decompression of page files from the generated table.
#include "assets/asset_provider.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tovrel::assets {
namespace {

constexpr std::size_t WORKING_BUFFER = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

std::optional<Bytes> decompress_stream(std::span<const unsigned char> stored) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    Bytes output;
    output.reserve(stored.size());
    std::array<unsigned char, WORKING_BUFFER> input_buffer{};
    std::array<unsigned char, WORKING_BUFFER> output_buffer{};
    std::size_t consumed = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = input_buffer.data();
    for (;;) {
        if (available_in == 0 && consumed < stored.size()) {
            const std::size_t piece = std::min(WORKING_BUFFER, stored.size() - consumed);
            std::copy_n(stored.data() + consumed, piece, input_buffer.data());
            consumed += piece;
            available_in = piece;
            next_in = input_buffer.data();
        }
        std::size_t available_out = output_buffer.size();
        std::uint8_t* next_out = output_buffer.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        output.insert(output.end(), output_buffer.data(), next_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not one clean stream.
            if (available_in != 0 || consumed != stored.size()) {
                return std::nullopt;
            }
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            if (consumed == stored.size() && available_in == 0) {
                return std::nullopt; // the stream ends early
            }
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        default:
            return std::nullopt;
        }
    }
}

std::optional<Bytes> AssetProvider::read_asset(std::string_view key) const {
    const AssetEntry* entry = perfect_map_candidate(descriptor_.table, key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return decompress_stream(entry->stored);
}

std::span<const AssetEntry> AssetProvider::list_assets() const {
    return descriptor_.table.entries;
}

std::vector<std::string_view> AssetProvider::page_script_digests(std::string_view page) const {
    std::vector<std::string_view> digests;
    for (const ScriptDigest& digest : descriptor_.global_digests) {
        digests.push_back(digest.text);
    }
    if (const PageDigests* own = perfect_map_candidate(descriptor_.page_digests, page)) {
        for (const ScriptDigest& digest : own->digests) {
            digests.push_back(digest.text);
        }
    }
    return digests;
}

} // namespace tovrel::assets
