// Socket creation through the platform, and header lines that keep empty and blank values.
#include "net/curl_setup.hpp"

#include "platform/sockets.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tovrel::net {
namespace {

curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    auto socket = platform::open_socket(address->family, address->socktype, address->protocol);
    return socket ? static_cast<curl_socket_t>(*socket) : CURL_SOCKET_BAD;
}

// What libcurl skips as white space after a header's colon; CR and LF never reach it.
bool is_blank(std::string_view value) {
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; });
}

} // namespace

void open_sockets_uninherited(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, nullptr);
}

bool append_line(HeaderList& list, const std::string& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) {
        return false;
    }
    (void)list.release();
    list.reset(longer);
    return true;
}

Result<HeaderList> header_lines(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::vector<std::string> lines;
    std::optional<std::size_t> carrier;
    std::string blank_lines;
    for (const auto& [name, value] : headers) {
        if (value.empty()) {
            lines.push_back(name + ";");
        } else if (is_blank(value)) {
            blank_lines += "\r\n" + name + ":" + value;
        } else {
            carrier = carrier.value_or(lines.size());
            lines.push_back(name + ": " + value);
        }
    }
    if (!blank_lines.empty()) {
        if (!carrier) {
            // Nothing to ride on: the header still goes, with an empty value.
            for (const auto& [name, value] : headers) {
                if (!value.empty() && is_blank(value)) {
                    lines.push_back(name + ";");
                }
            }
        } else {
            lines[*carrier] += blank_lines;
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
