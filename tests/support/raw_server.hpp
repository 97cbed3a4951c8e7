// A keep-alive HTTP server on 127.0.0.1 on plain sockets (Winsock on Windows) that keeps each
// request's bytes as they came, counts the connections it accepted and answers "{}". The
// scripted server's parser drops a header with an empty value, so such a header is only seen
// here. As a proxy it records each request line ("GET http://host/path", "CONNECT host:port")
// and answers the same "{}", but refuses every tunnel: it speaks no TLS.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrel::testing {

class RawServer {
  public:
    RawServer();
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    [[nodiscard]] std::string url() const;
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::vector<std::string> requests() const;
    [[nodiscard]] int connections() const;

  private:
    struct Connection {
        std::intptr_t socket;
        std::string pending;
    };

    void serve();
    bool read_from(Connection& connection);

    std::intptr_t listener_;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int connections_ = 0;
};

} // namespace tovrel::testing
