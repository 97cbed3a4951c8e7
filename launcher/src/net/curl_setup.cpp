// Socket creation through the platform, and header lines that keep empty and blank values.
#include "net/curl_setup.hpp"

#include "platform/sockets.hpp"
#include "platform/system_proxy.hpp"

#include <fmt/format.h>

#include <algorithm>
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

} // namespace

void apply_common_options(CURL* handle, long connect_timeout_seconds) {
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    // libcurl reads the proxy variables of the environment itself; the system's own setting
    // (Windows keeps one per user) applies only where they name none.
    if (auto proxy = platform::system_proxy()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy->address.c_str());
        if (!proxy->bypass.empty()) {
            curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy->bypass.c_str());
        }
    }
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
