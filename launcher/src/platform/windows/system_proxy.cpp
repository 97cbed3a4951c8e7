// The user's proxy setting, read with WinHttpGetIEProxyConfigForCurrentUser: a fixed proxy
// only (an automatic configuration script would need a script engine and is not followed).
#include "platform/system_proxy.hpp"

#include "platform/windows/wide_text.hpp"

#include <winhttp.h>

#include <cstdlib>
#include <string_view>

namespace tovrel::platform {
namespace {

// The environment wins, as libcurl reads it.
bool environment_names_a_proxy() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

// The setting is either one "host:port" for every scheme, or "scheme=host:port" entries
// separated by ";" or blanks: the https entry is taken first, then http.
std::string proxy_address(std::string_view setting) {
    if (setting.find('=') == std::string_view::npos) {
        return std::string(setting);
    }
    std::string http;
    while (!setting.empty()) {
        const auto end = setting.find_first_of("; ");
        const auto entry = setting.substr(0, end);
        setting = end == std::string_view::npos ? std::string_view() : setting.substr(end + 1);
        if (entry.starts_with("https=")) {
            return std::string(entry.substr(6));
        }
        if (entry.starts_with("http=")) {
            http = std::string(entry.substr(5));
        }
    }
    return http;
}

// ";"-separated with "<local>" for names without a dot; libcurl takes a comma-separated list.
std::string bypass_list(std::string_view setting) {
    std::string list;
    while (!setting.empty()) {
        const auto end = setting.find_first_of("; ");
        auto entry = setting.substr(0, end);
        setting = end == std::string_view::npos ? std::string_view() : setting.substr(end + 1);
        if (entry.empty()) {
            continue;
        }
        if (!list.empty()) {
            list += ',';
        }
        list += entry == "<local>" ? "localhost,127.0.0.1,::1" : std::string(entry);
    }
    return list;
}

struct GlobalText {
    LPWSTR text = nullptr;
    ~GlobalText() {
        if (text != nullptr) {
            GlobalFree(text);
        }
    }
};

} // namespace

std::optional<SystemProxy> system_proxy() {
    if (environment_names_a_proxy()) {
        return std::nullopt;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&config) == FALSE) {
        return std::nullopt;
    }
    GlobalText auto_url{config.lpszAutoConfigUrl};
    GlobalText proxy{config.lpszProxy};
    GlobalText bypass{config.lpszProxyBypass};
    if (proxy.text == nullptr || proxy.text[0] == L'\0') {
        return std::nullopt;
    }
    SystemProxy found;
    found.address = proxy_address(windows::from_wide(proxy.text));
    if (found.address.empty()) {
        return std::nullopt;
    }
    if (bypass.text != nullptr) {
        found.bypass = bypass_list(windows::from_wide(bypass.text));
    }
    return found;
}

} // namespace tovrel::platform
