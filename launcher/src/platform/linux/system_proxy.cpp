// Linux keeps no proxy setting of its own beside the environment, which libcurl reads.
#include "platform/system_proxy.hpp"

namespace tovrel::platform {

std::optional<SystemProxy> system_proxy() {
    return std::nullopt;
}

} // namespace tovrel::platform
