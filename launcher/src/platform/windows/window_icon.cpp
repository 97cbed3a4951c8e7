// The Windows window icon: icon resource 32512 of the executable itself, at the system's
// large-icon size, read back as RGBA.
#include "platform/window_icon.hpp"

#include "platform/icon_pixels.hpp"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tovrel::platform {
namespace {

// The application icon's resource number, the one Windows itself looks for first.
constexpr WORD APPLICATION_ICON = 32512;

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// The bitmap's pixels as a top-down 32-bit DIB of width × height, or none when fewer scan lines
// than the height come back.
std::optional<std::vector<unsigned char>> read_pixels(HDC dc, HBITMAP bitmap, int width, int height,
                                                      std::size_t byte_count) {
    std::vector<unsigned char> pixels(byte_count, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the rows from the top.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    if (lines < height) {
        return std::nullopt;
    }
    return pixels;
}

} // namespace

std::optional<WindowIcon> default_window_icon(PngBytes /*embedded_png*/) {
    // 1. The system's large-icon size; a value below 1 is replaced by 32.
    const int width = wanted_icon_edge(GetSystemMetrics(SM_CXICON));
    const int height = wanted_icon_edge(GetSystemMetrics(SM_CYICON));

    // 2. Icon 32512 of this executable at that size; the system picks the group's best image.
    OwnedIcon icon(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(APPLICATION_ICON),
                                      IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    if (!icon) {
        return std::nullopt;
    }

    // 3. Its colour and mask bitmaps; a monochrome icon has no colour bitmap and is refused.
    ICONINFO parts{};
    if (!GetIconInfo(icon.get(), &parts)) {
        return std::nullopt;
    }
    OwnedBitmap colour(parts.hbmColor);
    OwnedBitmap mask(parts.hbmMask);
    if (!colour) {
        return std::nullopt;
    }

    // 4. The colour pixels as 32-bit rows from the top.
    const auto byte_count = rgba_byte_count(width, height);
    if (!byte_count) {
        return std::nullopt;
    }
    OwnedDc dc(CreateCompatibleDC(nullptr));
    if (!dc) {
        return std::nullopt;
    }
    auto pixels = read_pixels(dc.get(), colour.get(), width, height, *byte_count);
    if (!pixels) {
        return std::nullopt;
    }

    // 5. No alpha anywhere: the transparency comes from the mask. Some alpha: it stays.
    if (!has_alpha(*pixels)) {
        if (!mask) {
            return std::nullopt;
        }
        auto mask_pixels = read_pixels(dc.get(), mask.get(), width, height, *byte_count);
        if (!mask_pixels) {
            return std::nullopt;
        }
        alpha_from_mask(*pixels, *mask_pixels);
    }

    // 6. BGRA to RGBA.
    swap_red_and_blue(*pixels);

    // 7. The owners release the bitmaps, the device context and the icon.
    return WindowIcon{RgbaImage{.width = width, .height = height, .bytes = std::move(*pixels)}};
}

} // namespace tovrel::platform
