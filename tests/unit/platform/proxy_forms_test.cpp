// The Windows proxy and bypass lists read as Windows means them, and GIO's proxy URIs in
// libcurl's terms.
#include "platform/proxy_forms.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace tovrel::platform;

struct SchemeCase {
    const char* list;
    const char* scheme;
    const char* proxy;
};

TEST(WindowsProxyList, NamesTheProxyOfTheRequestsScheme) {
    const SchemeCase cases[] = {
        {"proxy:8080", "https", "proxy:8080"},
        {"http=h:1;https=s:2", "http", "h:1"},
        {"http=h:1;https=s:2", "https", "s:2"},
        {"HTTPS=s:2 http=h:1", "https", "s:2"},
        // A list without an entry for the scheme sends it direct; socks is not WinHTTP's.
        {"http=h:1", "https", ""},
        {"ftp=f:1;socks=k:1", "http", ""},
        // An entry for the scheme wins over one for every scheme, wherever it stands.
        {"all:3;https=s:2", "https", "s:2"},
        {"all:3;https=s:2", "http", "all:3"},
        // A script's answer: the first of several.
        {"a:1; b:2", "http", "a:1"},
        {"http=http://h:1", "http", "http://h:1"},
        {"https=;all:3", "https", "all:3"},
        {"", "http", ""},
        {" ; ", "http", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_proxy_for_scheme(c.list, c.scheme), c.proxy)
            << c.list << " for " << c.scheme;
    }
}

struct BypassCase {
    const char* list;
    const char* host;
    bool bypassed;
};

TEST(WindowsBypassList, MatchesHostsAsWindowsMeansTheEntries) {
    const BypassCase cases[] = {
        {"*.example.com", "www.example.com", true},
        {"*.example.com", "a.b.EXAMPLE.com", true},
        {"*.example.com", "example.com", false},
        {"*.example.com", "badexample.com", false},
        {".example.com", "www.example.com", true},
        {".example.com", "example.com", false},
        {"example.com", "example.com", true},
        {"example.com", "www.example.com", false},
        {"10.*", "10.1.2.3", true},
        {"10.*", "110.1.2.3", false},
        {"192.168.*.*", "192.168.0.7", true},
        {"192.168.1.*", "192.168.10.1", false},
        {"*corp*", "intranet-corp-1.local", true},
        {"*", "anything.at.all", true},
        {"<local>", "intranet", true},
        {"<LOCAL>", "localhost", true},
        {"<local>", "intranet.corp", false},
        {"<local>", "127.0.0.1", false},
        {"<local>", "[::1]", false},
        {"*.tovrel.test;10.*;<local>", "10.0.0.1", true},
        {"*.tovrel.test 10.*\t<local>", "server", true},
        {"*.tovrel.test;;10.*", "tovrel.test", false},
        {"", "server", false},
        {"a*b*c", "aXXbYYbZZc", true},
        {"a*b*c", "aXXbYYcZZ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_bypass_matches(c.list, c.host), c.bypassed)
            << c.list << " for " << c.host;
    }
}

struct GioCase {
    const char* uri;
    std::optional<std::string> proxy;
};

TEST(GioProxyUri, BecomesWhatLibcurlTakes) {
    const GioCase cases[] = {
        {"direct://", ""},
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"http://user:secret@proxy:8080", "http://user:secret@proxy:8080"},
        {"https://proxy:443", "https://proxy:443"},
        {"socks://proxy:1080", "socks5h://proxy:1080"},
        {"socks5://proxy:1080", "socks5h://proxy:1080"},
        {"socks4a://proxy:1080", "socks4a://proxy:1080"},
        {"socks4://proxy:1080", "socks4://proxy:1080"},
        {"ftp://proxy:21", std::nullopt},
        {"proxy:3128", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curl_proxy_from_gio(c.uri), c.proxy) << c.uri;
    }
}

} // namespace
