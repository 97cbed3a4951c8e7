// The whole-request limit: an answer that does not arrive in full within 30 s cannot be
// reached. This test waits on the real limit and takes about 31 s.
#include "net/server_connection.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tovrel::net {
namespace {

using testing::ScriptedAnswer;
using testing::TestServer;

TEST(RequestTimeout, AnAnswerThatStallsCannotBeReached) {
    TestServer server;
    // Status and headers never come.
    server.answer("/api/held", ScriptedAnswer{.body = "[]", .wait_for_release = true});
    // Status, headers and part of the body come, then nothing: the limit covers the body too.
    server.answer("/api/stalled", ScriptedAnswer{.pieces = {"[1,"},
                                                 .content_length = 10,
                                                 .stall_after = std::chrono::seconds(31)});
    const auto started = std::chrono::steady_clock::now();
    auto held =
        std::async(std::launch::async, [&] { return api_request(server.url(), "", "/api/held"); });
    auto stalled = std::async(std::launch::async,
                              [&] { return api_request(server.url(), "", "/api/stalled"); });
    EXPECT_EQ(held.get(), fail(std::string(CANNOT_REACH)));
    EXPECT_EQ(stalled.get(), fail(std::string(CANNOT_REACH)));
    // Given up at the limit, not at some other failure.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(29));
}

} // namespace
} // namespace tovrel::net
