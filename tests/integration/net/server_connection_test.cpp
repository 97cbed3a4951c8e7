// The request routine and the answer mapping against a scripted server on 127.0.0.1: what goes
// out on the wire, and what each kind of answer becomes.
#include "net/server_connection.hpp"
#include "raw_server.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <thread>
#include <vector>

namespace tovrel::net {
namespace {

using testing::RawServer;
using testing::ScriptedAnswer;
using testing::TestServer;

constexpr std::string_view SERVER_OFF = "Tovrel's server is off right now. Try again later.";

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    const char* content_type;
    Result<Json> expected;
};

TEST(ReadAnswer, MapsEachKindOfAnswer) {
    const std::string html = "<html><body>bad gateway</body></html>";
    const std::string thousand_letters = repeat("\xC3\xA5", 1000); // "å", two bytes each
    const AnswerCase cases[] = {
        {"array with a trailing blank", 200, "[1,2] ", "application/json", Json::array({1, 2})},
        {"blanks of every JSON kind around", 201, " \t\r\n{\"a\":1}\n", "application/json",
         Json::parse(R"({"a":1})")},
        {"array with a trailing word", 200, "[1,2] x", "application/json",
         fail(std::string(NOT_UNDERSTOOD))},
        {"two values", 200, "{} {}", "application/json", fail(std::string(NOT_UNDERSTOOD))},
        {"empty success", 200, "", "application/json", fail(std::string(NOT_UNDERSTOOD))},
        // The JSON reader underneath takes a NUL for the end of its input.
        {"a number and a NUL", 200, std::string("123\0", 4), "application/json",
         fail(std::string(NOT_UNDERSTOOD))},
        {"an array, a NUL and a word", 200, std::string("[1]\0junk", 8), "application/json",
         fail(std::string(NOT_UNDERSTOOD))},
        {"a NUL after a trailing blank", 200, std::string("{} \0", 4), "application/json",
         fail(std::string(NOT_UNDERSTOOD))},
        {"a NUL before the value", 200, std::string("\0[]", 3), "application/json",
         fail(std::string(NOT_UNDERSTOOD))},
        {"a NUL written out inside a string", 200, R"(["a\u0000b"])", "application/json",
         Json::array({std::string("a\0b", 3)})},
        {"401 with a NUL, whole", 401, std::string("no\0pe", 6), "text/plain",
         fail(std::string("401: no\0pe", 11))},
        {"success that is plain text", 200, "ok", "text/plain", fail(std::string(NOT_UNDERSTOOD))},
        {"401 empty", 401, "", "text/plain", fail(std::string("401: "))},
        {"401 HTML, whole", 401, html, "text/html", fail("401: " + html)},
        {"401 longer than a refusal", 401, repeat("n", 400), "text/plain",
         fail("401: " + repeat("n", 400))},
        {"503 HTML", 503, html, "text/html", fail(std::string(SERVER_OFF))},
        {"502 empty", 502, "", "text/plain", fail(std::string(SERVER_OFF))},
        {"504 empty", 504, "", "text/plain", fail(std::string(SERVER_OFF))},
        {"503 plain", 503, "down for upgrade", "text/plain", fail(std::string("down for upgrade"))},
        {"500 HTML", 500, html, "text/html",
         fail(std::string("the server said 500 Internal Server Error"))},
        {"404 empty", 404, "", "text/plain", fail(std::string("the server said 404 Not Found"))},
        {"404 plain", 404, "no such game", "text/plain", fail(std::string("no such game"))},
        {"unknown status", 599, "", "text/plain",
         fail(std::string("the server said 599 <unknown status code>"))},
        {"400 plain, kept untrimmed", 400, "  bad name \n", "text/plain",
         fail(std::string("  bad name \n"))},
        {"400 with 1,000 two-byte letters", 400, thousand_letters, "text/plain",
         fail(repeat("\xC3\xA5", 300))},
        {"400 with exactly 300 letters", 400, repeat("x", 300), "text/plain",
         fail(repeat("x", 300))},
    };
    TestServer server;
    for (const auto& c : cases) {
        server.answer(
            "/api/case",
            ScriptedAnswer{.status = c.status, .body = c.body, .content_type = c.content_type});
        EXPECT_EQ(api_request(server.url(), "t", "/api/case"), c.expected) << c.name;
    }
}

TEST(ReadAnswer, TakesARedirectAsTheAnswer) {
    TestServer server;
    server.answer("/api/games", ScriptedAnswer{.status = 302,
                                               .body = "",
                                               .content_type = "text/plain",
                                               .headers = {{"Location", "/api/elsewhere"}}});
    server.answer("/api/elsewhere", ScriptedAnswer{.body = "[]"});
    EXPECT_EQ(api_request(server.url(), "t", "/api/games"),
              fail(std::string("the server said 302 Found")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/games");
}

TEST(ReadAnswer, DecodesTheBodyByItsCharset) {
    TestServer server;
    server.answer("/latin", ScriptedAnswer{.body = "[\"caf\xE9 \x80\"]",
                                           .content_type = "application/json; charset=iso-8859-1"});
    // A quoted label, and a byte order mark that overrides the label.
    server.answer("/quoted", ScriptedAnswer{.body = "[\"\xE9\"]",
                                            .content_type = "application/json;charset=\"Latin1\""});
    server.answer("/bom", ScriptedAnswer{.body = "\xEF\xBB\xBF[\"\xC3\xA9\"]",
                                         .content_type = "application/json; charset=latin1"});
    // A label that names no encoding falls back to UTF-8; malformed bytes become U+FFFD.
    server.answer("/unknown", ScriptedAnswer{.body = "[\"\xC3\xA9\xFF\"]",
                                             .content_type = "application/json; charset=klingon"});
    server.answer("/refusal", ScriptedAnswer{.status = 409,
                                             .body = "d\xE9j\xE0 pris",
                                             .content_type = "text/plain; charset=windows-1252"});
    EXPECT_EQ(api_request(server.url(), "", "/latin"), Json::array({"caf\u00e9 \u20ac"}));
    EXPECT_EQ(api_request(server.url(), "", "/quoted"), Json::array({"\u00e9"}));
    EXPECT_EQ(api_request(server.url(), "", "/bom"), Json::array({"\u00e9"}));
    EXPECT_EQ(api_request(server.url(), "", "/unknown"), Json::array({"\u00e9\ufffd"}));
    EXPECT_EQ(api_request(server.url(), "", "/refusal"), fail(std::string("d\u00e9j\u00e0 pris")));
}

TEST(ReadAnswer, RefusesNestingPastTheLimit) {
    const auto nested = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) {
            text += i % 2 == 0 ? "[" : "{\"k\":";
        }
        for (std::size_t i = levels; i-- > 0;) {
            text += i % 2 == 0 ? "]" : "}";
        }
        return text;
    };
    TestServer server;
    server.answer("/127", ScriptedAnswer{.body = nested(127)});
    server.answer("/128", ScriptedAnswer{.body = nested(128)});
    server.answer("/100000", ScriptedAnswer{.body = nested(100000)});
    auto read = api_request(server.url(), "", "/127");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(write_json(*read), nested(127));
    EXPECT_EQ(api_request(server.url(), "", "/128"), fail(std::string(NOT_UNDERSTOOD)));
    EXPECT_EQ(api_request(server.url(), "", "/100000"), fail(std::string(NOT_UNDERSTOOD)));
}

TEST(ReadAnswer, ABodyThatBreaksOffCannotBeReached) {
    TestServer server;
    // The stated length is never reached: the server closes the connection half-way.
    server.answer("/api/games", ScriptedAnswer{.pieces = {"[1,", "2"}, .content_length = 100});
    server.answer("/api/refused", ScriptedAnswer{.status = 401,
                                                 .content_type = "text/plain",
                                                 .pieces = {"expired"},
                                                 .content_length = 100});
    EXPECT_EQ(api_request(server.url(), "", "/api/games"), fail(std::string(CANNOT_REACH)));
    EXPECT_EQ(api_request(server.url(), "", "/api/refused"), fail(std::string(CANNOT_REACH)));
}

TEST(ApiRequest, SendsTheTokenAndACompactSortedBody) {
    TestServer server;
    server.answer("/api/login", ScriptedAnswer{.body = "{\"token\":\"x\"}"});
    server.answer("/api/games", ScriptedAnswer{.body = "[]"});
    const Json body = {{"username", "ann"}, {"password", "p w"}, {"b", {{"z", 1}, {"a", nullptr}}}};
    EXPECT_EQ(api_request(server.url(), "", "/api/login", body), Json::parse(R"({"token":"x"})"));
    EXPECT_EQ(api_request(server.url(), "tok \t-~", "/api/games"), Json::array());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/login");
    EXPECT_EQ(post.body, R"({"b":{"a":null,"z":1},"password":"p w","username":"ann"})");
    EXPECT_EQ(post.headers.count("content-type"), 1u);
    EXPECT_EQ(post.header("content-type"), "application/json");

    const auto& get = requests[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.body, "");
    EXPECT_FALSE(get.has_header("content-type"));
    EXPECT_EQ(get.header("x-token"), "tok \t-~");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("accept"), "*/*");
        EXPECT_FALSE(request.has_header("user-agent"));
        EXPECT_FALSE(request.has_header("expect"));
    }
}

TEST(ApiRequest, SendsAnEmptyTokenAsAnEmptyHeader) {
    RawServer server;
    EXPECT_EQ(api_request(server.url(), "", "/api/logout", Json::object()), Json::object());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_TRUE(request.starts_with("POST /api/logout HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nx-token:\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\ncontent-type: application/json\r\n"), std::string::npos) << request;
    EXPECT_TRUE(request.ends_with("\r\n\r\n{}")) << request;
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// libcurl drops a header line whose value is only blanks; the token still goes, byte for byte,
// and no header the request carries goes twice or goes missing for it.
TEST(ApiRequest, SendsABlankTokenAsItIs) {
    const std::string tokens[] = {" ", "   ", "\t", " \t "};
    for (const auto& token : tokens) {
        for (const bool post : {false, true}) {
            RawServer server;
            const auto body = post ? std::optional<Json>(Json::object()) : std::nullopt;
            EXPECT_EQ(api_request(server.url(), token, "/api/games", body), Json::object());
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 1u);
            const std::string& request = requests[0];
            EXPECT_EQ(occurrences(request, "\r\nx-token:" + token + "\r\n"), 1u) << request;
            EXPECT_EQ(occurrences(request, "x-token"), 1u) << request;
            EXPECT_EQ(occurrences(request, "\r\naccept: */*\r\n"), 1u) << request;
            EXPECT_EQ(occurrences(request, "ccept"), 1u) << request;
            EXPECT_EQ(occurrences(request, "\r\ncontent-type: application/json\r\n"),
                      post ? 1u : 0u)
                << request;
            EXPECT_EQ(occurrences(request, "ontent-Type"), 0u) << request;
            EXPECT_EQ(occurrences(request, "Expect"), 0u) << request;
        }
    }
}

TEST(ApiRequest, ReusesAConnectionAcrossThreads) {
    RawServer server;
    for (int round = 0; round < 3; ++round) {
        std::thread([&] {
            EXPECT_EQ(api_request(server.url(), "t", "/api/games"), Json::object());
        }).join();
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.connections(), 1);
}

TEST(ApiRequest, ATokenThatIsNoHeaderValueSendsNothing) {
    TestServer server;
    server.answer("/api/games", ScriptedAnswer{.body = "[]"});
    const std::string tokens[] = {"abc\ndef", "s\xC3\xA5", std::string("a\0b", 3), "a\rb", "\x7F"};
    for (const auto& token : tokens) {
        EXPECT_EQ(api_request(server.url(), token, "/api/games"), fail(std::string(CANNOT_REACH)));
        EXPECT_EQ(api_request(server.url(), token, "/api/games", Json::object()),
                  fail(std::string(CANNOT_REACH)));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ApiRequest, AppendsThePathAfterAQuery) {
    TestServer server;
    server.answer("/base", ScriptedAnswer{.body = "true"});
    EXPECT_EQ(api_request(server.url() + "/base?k=v", "", "/api/games"), Json(true));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/base?k=v/api/games");
}

TEST(ApiRequest, RefusedAddressesSendNothing) {
    EXPECT_EQ(api_request("  no address  ", "", "/api/games"),
              fail(std::string("not a server address:   no address  ")));
    EXPECT_EQ(api_request("http://example.com", "", "/api/games"),
              fail(std::string("the server address must start with https://")));
}

TEST(ApiRequest, NoServerListeningCannotBeReached) {
    int port = 0;
    {
        TestServer gone;
        port = gone.port();
    }
    EXPECT_EQ(api_request(fmt::format("http://127.0.0.1:{}", port), "", "/api/games"),
              fail(std::string(CANNOT_REACH)));
}

TEST(ApiRequest, ServesManyThreadsAtOnce) {
    TestServer server;
    server.answer_with([](const testing::RecordedRequest& request) {
        return ScriptedAnswer{.body = fmt::format("[\"{}\"]", request.header("x-token"))};
    });
    constexpr int THREADS = 8;
    constexpr int REQUESTS = 25;
    std::vector<std::thread> threads;
    std::vector<int> answered(THREADS, 0);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::string token = fmt::format("thread-{}", t);
            for (int i = 0; i < REQUESTS; ++i) {
                if (api_request(server.url(), token, "/api/games") == Json::array({token})) {
                    ++answered[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(answered[t], REQUESTS) << "thread " << t;
    }
}

TEST(WithToken, AddsTheHeaderOrMarksTheRequestFailed) {
    HttpRequest request{.url = "http://127.0.0.1:1/x"};
    const auto with = with_token(request, "abc");
    EXPECT_FALSE(with.failed);
    ASSERT_EQ(with.headers.size(), 1u);
    EXPECT_EQ(with.headers[0], (std::pair<std::string, std::string>{"x-token", "abc"}));

    const auto refused = with_token(request, "a\nb");
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(refused.headers.empty());
    EXPECT_FALSE(send_on_shared_client(refused).has_value());

    HttpRequest already{.failed = true, .failure = "bad url"};
    const auto passed = with_token(already, "abc");
    EXPECT_TRUE(passed.failed);
    EXPECT_EQ(passed.failure, "bad url");
    EXPECT_TRUE(passed.headers.empty());
}

} // namespace
} // namespace tovrel::net
