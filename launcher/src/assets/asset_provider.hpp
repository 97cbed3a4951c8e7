// The asset provider: answers the shell's requests for page files from the static asset table,
// decompressing on every read, and names the script digests the page's policy must allow.
#pragma once

#include "assets/asset_table.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tovrel::assets {

using Bytes = std::vector<unsigned char>;

// Decompresses one whole Brotli stream; nothing when it is damaged or ends early.
std::optional<Bytes> decompress_stream(std::span<const unsigned char> stored);

class AssetProvider {
  public:
    explicit AssetProvider(AssetProviderDescriptor descriptor) : descriptor_(descriptor) {}

    // Called when the shell sets the application up; the table needs nothing.
    void open_assets() const {}

    // A fresh buffer with the file's bytes, or nothing for an absent key or a damaged stream.
    [[nodiscard]] std::optional<Bytes> read_asset(std::string_view key) const;

    // Every entry in table order, the bytes still compressed and lent from the table.
    [[nodiscard]] std::span<const AssetEntry> list_assets() const;

    // The global digests, then the page's own inline digests when it has an entry.
    [[nodiscard]] std::vector<std::string_view> page_script_digests(std::string_view page) const;

  private:
    AssetProviderDescriptor descriptor_;
};

} // namespace tovrel::assets
