// The Linux window icon: the PNG the build embeds, which GTK decodes when the window opens.
#include "platform/window_icon.hpp"

namespace tovrel::platform {

std::optional<WindowIcon> default_window_icon(PngBytes embedded_png) {
    if (embedded_png.empty()) {
        return std::nullopt;
    }
    return WindowIcon{embedded_png};
}

} // namespace tovrel::platform
