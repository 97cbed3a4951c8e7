// Reading the Windows proxy lists and GIO's proxy URIs.
#include "platform/proxy_forms.hpp"

#include "core/ascii.hpp"
#include "core/glob.hpp"

namespace tovrel::platform {
namespace {

// Turns proxy settings text into the form libcurl takes, keeping no state between calls. Both
// Windows functions walk their list through any_entry, which stops at the first entry its callback
// accepts: the proxy lookup ends at the scheme's own entry, the bypass check at the first matching
// pattern. GIO URIs take a separate path that looks only at the scheme.
constexpr std::string_view LIST_SEPARATORS = "; \t\r\n";

// Calls `each` with every entry of a ";"- or white-space-separated list, empty ones left out,
// until it returns true; true when one did.
template <class Each> bool any_entry(std::string_view list, Each each) {
    while (!list.empty()) {
        const auto end = list.find_first_of(LIST_SEPARATORS);
        // Without a separator, end is npos and the entry is the whole remainder; "a; b" yields
        // "a", an empty entry and "b".
        const auto entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!entry.empty() && each(entry)) {
            return true;
        }
    }
    return false;
}

// Host names and addresses are matched without regard to ASCII case.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    return glob_match(pattern, text,
                      [](char p, char t) { return ascii_lower(p) == ascii_lower(t); });
}

bool bypass_entry_matches(std::string_view entry, std::string_view host) {
    if (equal_ignoring_ascii_case(entry, "<local>")) {
        // The colon rules out IPv6 addresses such as "::1", which hold no dot.
        return !host.empty() && host.find_first_of(".:") == std::string_view::npos;
    }
    if (entry.starts_with('.')) {
        return wildcard_match("*" + std::string(entry), host);
    }
    return wildcard_match(entry, host);
}

} // namespace

std::string windows_proxy_for_scheme(std::string_view list, std::string_view scheme) {
    std::string_view for_scheme;
    std::string_view for_all;
    any_entry(list, [&](std::string_view entry) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (for_all.empty()) {
                for_all = entry;
            }
            // Keeps walking, since a later entry for the scheme outranks this one:
            // "p:80;https=s:81" gives s:81 for https and p:80 for http.
            return false;
        }
        const auto value = entry.substr(equals + 1);
        if (!value.empty() && equal_ignoring_ascii_case(entry.substr(0, equals), scheme)) {
            for_scheme = value;
            return true;
        }
        return false;
    });
    return std::string(for_scheme.empty() ? for_all : for_scheme);
}

bool windows_bypass_matches(std::string_view list, std::string_view host) {
    return any_entry(list,
                     [&](std::string_view entry) { return bypass_entry_matches(entry, host); });
}

std::optional<std::string> curl_proxy_from_gio(std::string_view uri) {
    const auto separator = uri.find("://");
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string scheme = ascii_lower(uri.substr(0, separator));
    const auto rest = uri.substr(separator);
    if (scheme == "direct") {
        // Empty but present, so system_proxy_for stops here with a direct connection; nullopt
        // would make it try the next answer.
        return std::string();
    }
    if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") {
        return scheme + std::string(rest);
    }
    if (scheme == "socks" || scheme == "socks5") {
        return "socks5h" + std::string(rest);
    }
    return std::nullopt;
}

} // namespace tovrel::platform
