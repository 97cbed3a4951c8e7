// The page origin's rules: policy text, the fall-back order, content types, staying on origin.
#include "assets/page_assets.hpp"
#include "shell/page_origin.hpp"

#include <gtest/gtest.h>

namespace tovrel::shell {
namespace {

// Pins the page origin's helpers one by one and then together, as answer_page_request uses them: a
// request path becomes an ordered list of asset keys, and the first key the AssetProvider holds
// supplies the body, content type and policy. The policy and key tests need no assets. The request
// tests run against the built-in PAGE_ASSETS, so they also depend on which files are embedded
// there.
TEST(PageOrigin, PolicyIsTheSevenDirectivesThenTheScriptSources) {
    EXPECT_EQ(content_security_policy({}),
              "default-src 'self'; img-src 'self' data: http: https:; style-src 'self' "
              "'unsafe-inline'; connect-src ipc: http://ipc.localhost; object-src 'none'; "
              "base-uri 'none'; form-action 'none'; script-src 'self'");
    EXPECT_EQ(content_security_policy({"'sha256-AAA='", "'sha256-BBB='"}),
              "default-src 'self'; img-src 'self' data: http: https:; style-src 'self' "
              "'unsafe-inline'; connect-src ipc: http://ipc.localhost; object-src 'none'; "
              "base-uri 'none'; form-action 'none'; script-src 'self' 'sha256-AAA=' "
              "'sha256-BBB='");
}

TEST(PageOrigin, FallBackOrder) {
    using Keys = std::vector<std::string>;
    // The root and the empty path give one key; the general rule would add useless ones such as
    // "/.html".
    EXPECT_EQ(candidate_keys("/"), Keys{"/index.html"});
    EXPECT_EQ(candidate_keys(""), Keys{"/index.html"});
    EXPECT_EQ(candidate_keys("/library"),
              (Keys{"/library", "/library.html", "/library/index.html", "/index.html"}));
    // An extension earns no special treatment: "/main.js" gets the same three fall-backs as
    // "/library", so a missing script ends at the document too.
    EXPECT_EQ(candidate_keys("/main.js"),
              (Keys{"/main.js", "/main.js.html", "/main.js/index.html", "/index.html"}));
}

TEST(PageOrigin, AnswersEachRequestWithTheFirstFoundCandidate) {
    const assets::AssetProvider provider(assets::PAGE_ASSETS);
    struct Case {
        const char* path;
        const char* served;
        const char* type;
    };
    // "/index" is found at its second candidate and "/library" only at its fourth. "/Main.js"
    // shows that keys are case-sensitive: the wrong case yields the HTML document, not the script.
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/index", "/index.html", "text/html"},
        {"/library", "/index.html", "text/html"},
        {"/Main.js", "/index.html", "text/html"},
        {"/main.js", "/main.js", "text/javascript"},
        {"/app.css", "/app.css", "text/css"},
        {"/fonts/Silkscreen-Regular.ttf", "/fonts/Silkscreen-Regular.ttf", "font/ttf"},
    };
    for (const Case& c : cases) {
        auto answer = answer_page_request(provider, c.path);
        ASSERT_TRUE(answer.has_value()) << c.path;
        EXPECT_EQ(answer->key, c.served) << c.path;
        EXPECT_EQ(answer->content_type, c.type) << c.path;
        EXPECT_EQ(answer->body, *provider.read_asset(c.served)) << c.path;
        EXPECT_TRUE(answer->policy.starts_with("default-src 'self'; ")) << c.path;
    }
    // The document's policy names the page's script digests; other files' carry none.
    auto page = answer_page_request(provider, "/");
    // The digests are looked up under the key served, "/index.html", although the request was for
    // "/".
    EXPECT_EQ(page->policy, content_security_policy(provider.page_script_digests("/index.html")));
    EXPECT_EQ(answer_page_request(provider, "/main.js")->policy, content_security_policy({}));

    // Without assets even the last candidate is missing, the one case here that gives no answer.
    const assets::AssetProvider empty(assets::AssetProviderDescriptor{});
    EXPECT_FALSE(answer_page_request(empty, "/").has_value());
}

TEST(PageOrigin, ContentTypesByExtension) {
    EXPECT_EQ(content_type_for("/a.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/fonts/OFL-Silkscreen.txt"), "text/plain");
    EXPECT_EQ(content_type_for("/a.woff2"), "font/woff2");
    EXPECT_EQ(content_type_for("/noextension"), "application/octet-stream");
}

TEST(PageOrigin, OnlyThePageOriginIsStayedOn) {
    for (const char* uri : {"tovrel://localhost", "tovrel://localhost/", "tovrel://localhost/x"}) {
        EXPECT_TRUE(stays_on_page_origin(uri)) << uri;
    }
    for (const char* uri :
         {"tovrel://localhost.evil/", "tovrel://localhost:8080/", "http://localhost/",
          "https://example.com/", "about:blank", "tovrel://other/", "ipc://localhost/about", ""}) {
        EXPECT_FALSE(stays_on_page_origin(uri)) << uri;
    }
}

TEST(PageOrigin, PercentDecoding) {
    EXPECT_EQ(percent_decode("/a%20b"), std::optional<std::string>("/a b"));
    EXPECT_EQ(percent_decode("plugin%3Aevent%7Clisten"),
              std::optional<std::string>("plugin:event|listen"));
    // One bad escape fails the whole text, unlike net::percent_decode, which copies it through.
    EXPECT_FALSE(percent_decode("%2").has_value());
    EXPECT_FALSE(percent_decode("%zz").has_value());
    EXPECT_FALSE(percent_decode("abc%").has_value());
}

TEST(PageOrigin, AMalformedEscapeInARequestPathFallsBackToTheDocument) {
    const assets::AssetProvider provider(assets::PAGE_ASSETS);
    struct Case {
        const char* raw_path;
        const char* served;
    };
    // %6D is "m", so decoding happens before the lookup. "/main.js%2" must not be cut down to
    // "/main.js": a malformed path gets the document.
    const Case cases[] = {
        {"/%6Dain.js", "/main.js"},
        {"/%zz", "/index.html"},
        {"/library%", "/index.html"},
        {"/main.js%2", "/index.html"},
    };
    for (const Case& c : cases) {
        auto answer = answer_page_request(provider, request_asset_path(c.raw_path));
        ASSERT_TRUE(answer.has_value()) << c.raw_path;
        EXPECT_EQ(answer->key, c.served) << c.raw_path;
    }
}

} // namespace
} // namespace tovrel::shell
