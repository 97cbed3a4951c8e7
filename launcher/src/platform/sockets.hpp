// Network sockets the launcher opens for its own connections: never inherited by a program it
// starts.
#pragma once

#include <cstdint>
#include <optional>

namespace tovrel::platform {

// The system's socket handle, as libcurl's curl_socket_t holds it.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

// A socket of this address family, type and protocol that no program the launcher starts, from
// this thread or another, inherits; none (with the system's error left as it set it) when the
// system refuses.
[[nodiscard]] std::optional<NativeSocket> open_socket(int family, int type, int protocol);

} // namespace tovrel::platform
