// The scripted test server on cpp-httplib.
#include "test_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tovrel::testing {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool RecordedRequest::has_header(const std::string& name) const {
    return headers.find(lower(name)) != headers.end();
}

std::string RecordedRequest::header(const std::string& name) const {
    auto found = headers.find(lower(name));
    return found == headers.end() ? std::string() : found->second;
}

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.target = request.target;
        recorded.path = request.path;
        for (const auto& [name, value] : request.headers) {
            // httplib adds these itself; they were not sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT") {
                continue;
            }
            recorded.headers.emplace(lower(name), value);
        }
        recorded.body = request.body;
        ScriptedAnswer answer;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(recorded);
            changed_.notify_all();
            if (script_) {
                auto script = script_;
                lock.unlock();
                answer = script(recorded);
                lock.lock();
            } else if (auto found = answers_.find(request.path); found != answers_.end()) {
                answer = found->second;
            } else {
                answer.status = 404;
                answer.body = "no such path in this test";
                answer.content_type = "text/plain";
            }
            if (answer.wait_for_release) {
                changed_.wait(lock, [this] { return released_; });
            }
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name, value);
        }
        if (answer.pieces.empty()) {
            response.set_content(answer.body, answer.content_type);
            return;
        }
        std::size_t length = 0;
        for (const auto& piece : answer.pieces) {
            length += piece.size();
        }
        length = answer.content_length.value_or(length);
        response.set_content_provider(
            length, answer.content_type,
            [this, answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Called once for the whole answer: write every piece, then stall if asked.
                if (offset != 0) {
                    return false;
                }
                bool first = true;
                for (const auto& piece : answer.pieces) {
                    if (!first && answer.piece_delay.count() > 0) {
                        std::this_thread::sleep_for(answer.piece_delay);
                    }
                    first = false;
                    if (!sink.write(piece.data(), piece.size())) {
                        return false;
                    }
                }
                if (answer.stall_after.count() > 0) {
                    std::this_thread::sleep_for(answer.stall_after);
                }
                if (answer.hold_after_pieces) {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return released_; });
                }
                return false; // ends the connection when the stated length was not reached
            });
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Delete(".*", handle);
    server_->Patch(".*", handle);
    server_->Options(".*", handle);
    server_->set_keep_alive_max_count(1000);
    // An idle kept-alive connection holds the server's stop until this timeout: keep it short
    // so a test does not wait seconds at its end.
    server_->set_keep_alive_timeout(1);
    // The launcher's client keeps idle connections open, and stop() waits for each one's
    // keep-alive to run out: keep it short so a finished server stops quickly.
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: no port on 127.0.0.1");
    }
    // The socket is bound and listening already: connections made before the thread starts
    // accepting wait in the backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that is already running: a server destroyed at once would
    // otherwise start listening after its stop and never be joined.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer() {
    release();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string TestServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestServer::answer(const std::string& path, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

void TestServer::answer_with(std::function<ScriptedAnswer(const RecordedRequest&)> script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void TestServer::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

} // namespace tovrel::testing
