// Socket creation through the platform, the proxy decided for each request's URL, and header
// lines that keep empty and blank values.
#include "net/curl_setup.hpp"

#include "core/ascii.hpp"
#include "platform/sockets.hpp"
#include "platform/system_proxy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace tovrel::net {
namespace {

curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    auto socket = platform::open_socket(address->family, address->socktype, address->protocol);
    return socket ? static_cast<curl_socket_t>(*socket) : CURL_SOCKET_BAD;
}

// What libcurl skips as white space after a header's colon (CR and LF are never in a value).
bool is_blank(std::string_view value) {
    return std::ranges::all_of(
        value, [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; });
}

// The variables libcurl reads for a proxy, in its order, on a handle that has none of its own:
// for http "http_proxy" (never HTTP_PROXY, a name that a CGI program's caller can set through a
// request's Proxy header), for https "https_proxy" then "HTTPS_PROXY", then for either
// "all_proxy" then "ALL_PROXY". An empty value counts as unset; on Windows a name is the same
// whatever its case.
struct ProxyVariables {
    std::string_view scheme;
    std::array<const char*, 4> names;
};
constexpr std::array<ProxyVariables, 2> PROXY_VARIABLES{{
    {"http", {"http_proxy", "all_proxy", "ALL_PROXY", nullptr}},
    {"https", {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}},
}};

bool environment_names_a_proxy(std::string_view scheme) {
    const auto variables = std::ranges::find(PROXY_VARIABLES, scheme, &ProxyVariables::scheme);
    if (variables == PROXY_VARIABLES.end()) {
        return false;
    }
    return std::ranges::any_of(variables->names, [](const char* name) {
        const char* value = name != nullptr ? std::getenv(name) : nullptr;
        return value != nullptr && value[0] != '\0';
    });
}

// The proxy for this request: the environment's where it names one, else the system's setting
// for this URL. "no_proxy", then "NO_PROXY", still exempts hosts from either, as libcurl reads
// it for any proxy when the handle has no list of its own.
void apply_proxy(CURL* handle, const std::string& url) {
    if (environment_names_a_proxy(ascii_lower(std::string_view(url).substr(0, url.find("://"))))) {
        return;
    }
    // An empty text is libcurl's word for a direct connection.
    curl_easy_setopt(handle, CURLOPT_PROXY, platform::system_proxy_for(url).c_str());
}

} // namespace

void apply_common_options(CURL* handle, const std::string& url, long connect_timeout_seconds) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    apply_proxy(handle, url);
    // A proxy's answer to CONNECT is not the server's head: the header callbacks see only the
    // server's answer.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    open_sockets_uninherited(handle);
}

void open_sockets_uninherited(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, nullptr);
}

bool append_line(HeaderList& list, const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) {
        return false;
    }
    // A list that has a head keeps it; the first line becomes the head.
    if (!list) {
        list.reset(head);
    }
    return true;
}

[[nodiscard]] Result<HeaderList>
header_lines(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::vector<std::string> lines;
    std::optional<std::size_t> carrier;
    std::vector<const std::pair<std::string, std::string>*> blanks;
    for (const auto& header : headers) {
        const auto& [name, value] = header;
        if (value.empty()) {
            lines.push_back(fmt::format("{};", name));
        } else if (is_blank(value)) {
            blanks.push_back(&header);
        } else {
            carrier = carrier.value_or(lines.size());
            lines.push_back(fmt::format("{}: {}", name, value));
        }
    }
    for (const auto* blank : blanks) {
        if (carrier) {
            lines[*carrier] += fmt::format("\r\n{}:{}", blank->first, blank->second);
        } else {
            // Nothing to go with: the header still goes, with an empty value.
            lines.push_back(fmt::format("{};", blank->first));
        }
    }
    HeaderList list;
    for (const auto& line : lines) {
        if (!append_line(list, line)) {
            return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        }
    }
    return list;
}

} // namespace tovrel::net
