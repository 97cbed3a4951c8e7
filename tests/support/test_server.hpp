// An HTTP server on 127.0.0.1 for integration tests: it answers what the test scripts and
// records every request it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tovrel::testing {

// One scripted answer.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // When not empty, the body is sent in these pieces (each written and flushed on its own)
    // instead of `body`. A stated content length is the sum of the pieces unless set here.
    std::vector<std::string> pieces;
    std::optional<std::size_t> content_length;
    // Pause before each piece after the first.
    std::chrono::milliseconds piece_delay{0};
    // After the last piece, hold the connection open this long without sending more.
    std::chrono::milliseconds stall_after{0};
    // Hold the whole answer until the test calls release().
    bool wait_for_release = false;
    // After the last piece, hold the connection open without sending more until the test calls
    // release(); a stated length not reached by then ends the connection half-way.
    bool hold_after_pieces = false;
};

struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;

    [[nodiscard]] bool has_header(const std::string& name) const;
    [[nodiscard]] std::string header(const std::string& name) const;
};

class TestServer {
  public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string url() const;

    // Answer requests for `path` (without query) with `answer`; unscripted paths answer 404.
    void answer(const std::string& path, ScriptedAnswer answer);
    // Answer every request through a function (overrides the path table).
    void answer_with(std::function<ScriptedAnswer(const RecordedRequest&)> script);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Wait until at least `count` requests have arrived (true) or the time is up (false).
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout);
    // Let answers scripted with wait_for_release go.
    void release();

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, ScriptedAnswer> answers_;
    std::function<ScriptedAnswer(const RecordedRequest&)> script_;
    std::vector<RecordedRequest> requests_;
    bool released_ = false;
};

} // namespace tovrel::testing
