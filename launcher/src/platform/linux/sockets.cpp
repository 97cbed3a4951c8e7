// Sockets created with SOCK_CLOEXEC, so the descriptor is never open in a child, not even for
// the moment between creating and marking it.
#include "platform/sockets.hpp"

#include <sys/socket.h>

namespace tovrel::platform {

std::optional<NativeSocket> open_socket(int family, int type, int protocol) {
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return std::nullopt;
    }
    return fd;
}

} // namespace tovrel::platform
