// Policy text, request-path fall-back and content types of the page origin.
#include "shell/page_origin.hpp"

#include "core/ascii.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tovrel::shell {
namespace {

// Decides what the page's origin serves and under which policy. answer_page_request ties the parts
// together: candidate_keys lists the asset keys for a path, the first one the provider can read
// becomes the body, and the content type and policy are derived from that key. The functions keep
// no state, so each request is answered from its path and the provider alone. Paths are expected
// to be decoded beforehand through request_asset_path.
constexpr std::string_view INDEX_KEY = "/index.html";

} // namespace

bool stays_on_page_origin(std::string_view uri) {
    if (!uri.starts_with(PAGE_ORIGIN)) {
        return false;
    }
    const std::string_view rest = uri.substr(PAGE_ORIGIN.size());
    return rest.empty() || rest.starts_with('/');
}

std::string content_security_policy(const std::vector<std::string_view>& script_digests) {
    std::string script_src = "script-src 'self'";
    for (std::string_view digest : script_digests) {
        script_src += ' ';
        // Digests are appended as they come, so each must already carry the single quotes that a
        // policy source needs.
        script_src += digest;
    }
    // connect-src replaces default-src for fetches and does not list 'self', so the page's scripts
    // can fetch from the command channel but not from the page's own origin.
    return fmt::format("default-src 'self'; img-src 'self' data: http: https:; style-src 'self' "
                       "'unsafe-inline'; connect-src {}: {}; object-src 'none'; base-uri 'none'; "
                       "form-action 'none'; {}",
                       IPC_SCHEME, IPC_HTTP_ORIGIN, script_src);
}

std::vector<std::string> candidate_keys(std::string_view request_path) {
    if (request_path.empty() || request_path == "/") {
        return {std::string(INDEX_KEY)};
    }
    std::string key(request_path);
    if (!key.starts_with('/')) {
        key.insert(key.begin(), '/');
    }
    // "/about" gives "/about", "/about.html", "/about/index.html" and finally "/index.html", so an
    // unknown path ends at the main document.
    return {key, key + ".html", key + "/index.html", std::string(INDEX_KEY)};
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> TYPES{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    // Each suffix includes its dot, so ".js" matches neither "x.mjs" nor "x.json" and the table's
    // order does not matter. The comparison is case-sensitive.
    for (const auto& [suffix, type] : TYPES) {
        if (key.ends_with(suffix)) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::optional<PageAnswer> answer_page_request(const assets::AssetProvider& provider,
                                              std::string_view request_path) {
    for (const std::string& key : candidate_keys(request_path)) {
        if (auto body = provider.read_asset(key)) {
            // Type and policy follow the key that was found, not the path asked for: "/about"
            // served from "/about.html" is sent as text/html with that document's digests.
            PageAnswer answer{key, std::move(*body), std::string(content_type_for(key)), {}};
            // Digests belong to HTML documents; every other answer carries the plain policy.
            answer.policy =
                content_security_policy(key.ends_with(".html") ? provider.page_script_digests(key)
                                                               : std::vector<std::string_view>{});
            return answer;
        }
    }
    return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%41" has size
        // 3 and goes on to 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_digit_value(text[i + 1]);
        const int low = hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step skips the percent sign.
        i += 2;
    }
    return out;
}

std::string request_asset_path(std::string_view raw_path) {
    return percent_decode(raw_path).value_or(std::string(raw_path));
}

} // namespace tovrel::shell
