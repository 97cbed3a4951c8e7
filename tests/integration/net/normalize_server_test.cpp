// The address rule: what each form of server address becomes, or the message that refuses it.
#include "net/server_connection.hpp"

#include <gtest/gtest.h>

namespace tovrel::net {
namespace {

const std::string HTTPS_ONLY = "the server address must start with https://";

TEST(NormalizeServer, TurnsEachAddressIntoTheBaseOfEveryUrl) {
    const std::pair<std::string, Result<std::string>> cases[] = {
        {"  HTTPS://Games.EXAMPLE.com:443/tovrel///  ", "https://games.example.com/tovrel"},
        {"https://games.example.com", "https://games.example.com"},
        {"https://games.example.com/", "https://games.example.com"},
        {"https://games.example.com:8443", "https://games.example.com:8443"},
        {"https://m\xC3\xBCnchen.example", "https://xn--mnchen-3ya.example"},
        {"\xC2\xA0\xE3\x80\x80https://example.com\xE2\x80\xA9\t", "https://example.com"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://LOCALHOST", "http://localhost"},
        {"http://127.0.0.1:80/", "http://127.0.0.1"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://[0:0::1]", "http://[::1]"},
        {"http://0x7f.0.0.1", "http://127.0.0.1"},
        {"https://example.com/?q=1#top", "https://example.com/?q=1#top"},
        {"https://example.com/a?q=/", "https://example.com/a?q="},
        {"https://example.com/#/", "https://example.com/#"},
        {"http://192.168.1.10:8080", fail(HTTPS_ONLY)},
        {"http://127.0.0.2", fail(HTTPS_ONLY)},
        {"http://example.com", fail(HTTPS_ONLY)},
        {"localhost:8080", fail(HTTPS_ONLY)},
        {"ftp://example.com", fail(HTTPS_ONLY)},
        {"https://ann:secret@example.com", fail(HTTPS_ONLY)},
        {"https://ann@example.com", fail(HTTPS_ONLY)},
        {"https://:secret@example.com", fail(HTTPS_ONLY)},
        {"http://ann@localhost", fail(HTTPS_ONLY)},
        {"games.example.com", fail(std::string("not a server address: games.example.com"))},
        {"  not an address  ", fail(std::string("not a server address:   not an address  "))},
        {"", fail(std::string("not a server address: "))},
        {"https://", fail(std::string("not a server address: https://"))},
        {"https://exa mple.com", fail(std::string("not a server address: https://exa mple.com"))},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(normalize_server(address), expected) << address;
    }
}

} // namespace
} // namespace tovrel::net
