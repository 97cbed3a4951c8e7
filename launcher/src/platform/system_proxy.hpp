// The proxy the user set for the system, for HTTP clients, when the environment names none.
#pragma once

#include <optional>
#include <string>

namespace tovrel::platform {

struct SystemProxy {
    // What libcurl takes as its proxy ("host:port", or with a scheme).
    std::string address;
    // Hosts reached without it, comma-separated as libcurl takes them; empty for none.
    std::string bypass;
};

// None on Linux (libcurl reads the environment's proxy variables itself) and wherever the
// environment names a proxy; on Windows the user's setting, read through WinHTTP.
[[nodiscard]] std::optional<SystemProxy> system_proxy();

} // namespace tovrel::platform
