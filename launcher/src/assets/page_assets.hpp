// The page's asset table and the window icon, generated at build time from the page folder and
// compiled into the launcher (target tovrel_page_assets).
#pragma once

#include "assets/asset_table.hpp"

#include <span>

namespace tovrel::assets {

extern const AssetProviderDescriptor PAGE_ASSETS;

// The 128 px application icon as PNG bytes.
extern const std::span<const unsigned char> WINDOW_ICON_PNG;

} // namespace tovrel::assets
