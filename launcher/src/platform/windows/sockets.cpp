// Winsock sockets made without the inheritable flag from the start, so a program started at the
// same moment from another thread cannot inherit them either.
#include "platform/sockets.hpp"

#include <winsock2.h>

namespace tovrel::platform {

std::optional<NativeSocket> open_socket(int family, int type, int protocol) {
    SOCKET socket = WSASocketW(family, type, protocol, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return std::nullopt;
    }
    return static_cast<NativeSocket>(socket);
}

} // namespace tovrel::platform
