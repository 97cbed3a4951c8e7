// The raw server's sockets: BSD sockets on Linux, Winsock (with the same calls) on Windows.
#include "raw_server.hpp"

#include <fmt/format.h>

#include <stdexcept>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tovrel::testing {
namespace {

#if defined(_WIN32)
using Socket = SOCKET;
// Winsock raises no SIGPIPE, so a send to a closed peer needs no flag here.
constexpr int SEND_FLAGS = 0;
void close_socket(std::intptr_t socket) {
    closesocket(static_cast<Socket>(socket));
}
int poll_sockets(std::vector<WSAPOLLFD>& watched, int milliseconds) {
    return WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), milliseconds);
}
using PollEntry = WSAPOLLFD;
// Winsock is started once per process; the count it keeps makes a second start harmless.
void start_sockets() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}
// Sockets are held as std::intptr_t so that the header needs no system socket type; this is the
// invalid value in that form.
constexpr std::intptr_t NO_SOCKET = static_cast<std::intptr_t>(INVALID_SOCKET);
#else
using Socket = int;
// A peer that closed first must not end the test program with SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
void close_socket(std::intptr_t socket) {
    ::close(static_cast<Socket>(socket));
}
using PollEntry = pollfd;
int poll_sockets(std::vector<pollfd>& watched, int milliseconds) {
    return ::poll(watched.data(), watched.size(), milliseconds);
}
void start_sockets() {}
constexpr std::intptr_t NO_SOCKET = -1;
#endif

// Only readability is asked for, but poll also reports hang-ups and errors unasked; serve
// therefore tests a connection's revents for any bit, not just POLLIN.
PollEntry watch(std::intptr_t socket) {
    PollEntry entry{};
    entry.fd = static_cast<Socket>(socket);
    entry.events = POLLIN;
    return entry;
}

// Winsock must be started before the first socket call, and the constructor's initializer list
// calls this before anything else touches a socket.
std::intptr_t open_listener() {
    start_sockets();
    return static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
}

} // namespace

// The zeroed address leaves the port at 0, so the system picks a free one, and getsockname then
// reads it back. Once listen has succeeded, clients can connect and wait in the backlog, even
// before serve first runs.
RawServer::RawServer() : listener_(open_listener()) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const auto listener = static_cast<Socket>(listener_);
    if (listener_ == NO_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("raw server: no port on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, in the body: serve uses the mutex and the records, which are declared after
    // thread_ and so are not yet constructed in its initializer.
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
    // The thread polls the listener until it sees this flag, so the listener is closed only after
    // the join.
    stopping_ = true;
    thread_.join();
    close_socket(listener_);
}

std::string RawServer::url() const {
    return fmt::format("http://127.0.0.1:{}", port_);
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int RawServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void RawServer::serve() {
    std::vector<Connection> open;
    while (!stopping_) {
        std::vector<PollEntry> watched{watch(listener_)};
        for (const auto& connection : open) {
            watched.push_back(watch(connection.socket));
        }
        // The 20 ms limit lets an idle server notice stopping_ soon; a timeout and a failed poll
        // both just go round again.
        if (poll_sockets(watched, 20) <= 0) {
            continue;
        }
        // Slot 0 is the listener, so watched[3] belongs to open[2]. Closed connections are only
        // marked here and erased after the loop, and new ones are added later still, to keep that
        // pairing intact.
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents != 0 && !read_from(open[i - 1])) {
                close_socket(open[i - 1].socket);
                open[i - 1].socket = NO_SOCKET;
            }
        }
        std::erase_if(open,
                      [](const Connection& connection) { return connection.socket == NO_SOCKET; });
        if ((watched[0].revents & POLLIN) != 0) {
            const auto accepted = static_cast<std::intptr_t>(
                accept(static_cast<Socket>(listener_), nullptr, nullptr));
            if (accepted != NO_SOCKET) {
                open.push_back({accepted, {}});
                // `open` belongs to this thread alone, but connections() reads the count from
                // others.
                std::lock_guard lock(mutex_);
                ++connections_;
            }
        }
    }
    for (const auto& connection : open) {
        close_socket(connection.socket);
    }
}

// Reads what arrived and answers every complete request; false when the peer closed.
bool RawServer::read_from(Connection& connection) {
    char buffer[4096];
    // One recv per call, made after poll reported the socket, so it does not wait for data. A
    // request split over several reads gathers in `pending`.
    const auto got = recv(static_cast<Socket>(connection.socket), buffer, sizeof buffer, 0);
    if (got <= 0) {
        return false;
    }
    connection.pending.append(buffer, static_cast<std::size_t>(got));
    for (;;) {
        const auto end = connection.pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            return true;
        }
        std::size_t body = 0;
        const auto length = connection.pending.find("ontent-Length: ");
        // A match beyond the blank line is in a body or a later request, so it does not count. The
        // 15 below skips the matched text to reach the digits.
        if (length != std::string::npos && length < end) {
            body = std::stoul(connection.pending.substr(length + 15));
        }
        // With the blank line found at 100 and a body of 20, the request is complete at 124 bytes;
        // until then it stays in `pending`.
        if (connection.pending.size() < end + 4 + body) {
            return true;
        }
        {
            // Recorded before the answer goes out, so a client that has its answer already finds
            // its request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(connection.pending.substr(0, end + 4 + body));
        }
        const bool tunnel = connection.pending.starts_with("CONNECT ");
        // Bytes of a following request stay at the front, and the loop handles them without
        // another read.
        connection.pending.erase(0, end + 4 + body);
        const std::string_view answer =
            tunnel ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                   : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     "Content-Length: 2\r\n\r\n{}";
        send(static_cast<Socket>(connection.socket), answer.data(), static_cast<int>(answer.size()),
             SEND_FLAGS);
    }
}

} // namespace tovrel::testing
