// A raw HTTP server on 127.0.0.1 for tests that look at the bytes a request went out as.
#pragma once

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovrel::testing {

// A keep-alive HTTP server on 127.0.0.1 that keeps each request's bytes as they came, counts
// the connections it accepted and answers "{}". The scripted server's parser drops a header
// with an empty value, so an empty token is only seen here.
class RawServer {
  public:
    RawServer() : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("raw server: no port on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        stopping_ = true;
        thread_.join();
        close(listener_);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    [[nodiscard]] std::string url() const { return fmt::format("http://127.0.0.1:{}", port_); }
    [[nodiscard]] std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    [[nodiscard]] int connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }

  private:
    struct Connection {
        int fd;
        std::string pending;
    };

    void serve() {
        std::vector<Connection> open;
        while (!stopping_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const auto& connection : open) {
                watched.push_back({connection.fd, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), 20) <= 0) {
                continue;
            }
            for (std::size_t i = 1; i < watched.size(); ++i) {
                if (watched[i].revents != 0 && !read_from(open[i - 1])) {
                    close(open[i - 1].fd);
                    open[i - 1].fd = -1;
                }
            }
            std::erase_if(open, [](const Connection& connection) { return connection.fd < 0; });
            if ((watched[0].revents & POLLIN) != 0) {
                if (const int fd = accept(listener_, nullptr, nullptr); fd >= 0) {
                    open.push_back({fd, {}});
                    std::lock_guard lock(mutex_);
                    ++connections_;
                }
            }
        }
        for (const auto& connection : open) {
            close(connection.fd);
        }
    }

    // Reads what arrived and answers every complete request; false when the peer closed.
    bool read_from(Connection& connection) {
        char buffer[4096];
        const auto got = recv(connection.fd, buffer, sizeof buffer, 0);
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
            if (length != std::string::npos && length < end) {
                body = std::stoul(connection.pending.substr(length + 15));
            }
            if (connection.pending.size() < end + 4 + body) {
                return true;
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(connection.pending.substr(0, end + 4 + body));
            }
            connection.pending.erase(0, end + 4 + body);
            const std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
            send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    int listener_;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int connections_ = 0;
};

} // namespace tovrel::testing
