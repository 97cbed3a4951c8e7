// GIO's default handler for a URI.
#include "platform/opener.hpp"

#include <gio/gio.h>
#include <string>

namespace tovrel::platform {

// Hands GIO a NUL-terminated copy, since a string_view need not end in one; on failure the message
// is copied before g_clear_error frees it.
[[nodiscard]] Result<void> open_with_default_handler(std::string_view url) {
    GError* error = nullptr;
    std::string uri(url);
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) == FALSE) {
        std::string message = error != nullptr ? error->message : "could not open the address";
        g_clear_error(&error);
        return fail(std::move(message));
    }
    return {};
}

} // namespace tovrel::platform
