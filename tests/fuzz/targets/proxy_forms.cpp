// The proxy and bypass lists of the Windows Internet settings and of a configuration script's
// answer, and the proxy URIs of GIO's resolver, on any input: the proxy named is one of the
// list's own servers, a "*" entry exempts every host, and libcurl's form of a URI keeps what
// follows its scheme.
#include "platform/proxy_forms.hpp"
#include "fuzz_support.hpp"

#include <string>

namespace {

using tovrel::fuzz::fail_check;

void check_proxy_list(std::string_view list, std::string_view scheme) {
    const std::string proxy = tovrel::platform::windows_proxy_for_scheme(list, scheme);
    if (proxy.find_first_of("; \t\r\n") != std::string::npos ||
        list.find(proxy) == std::string_view::npos) {
        fail_check("the proxy named is not one of the list's servers", list, proxy);
    }
}

void check_bypass_list(std::string_view list, std::string_view host) {
    (void)tovrel::platform::windows_bypass_matches(list, host);
    if (!tovrel::platform::windows_bypass_matches(std::string(list) + ";*", host)) {
        fail_check("a \"*\" entry does not exempt the host", list, host);
    }
}

void check_gio_uri(std::string_view uri) {
    const auto proxy = tovrel::platform::curl_proxy_from_gio(uri);
    const auto separator = uri.find("://");
    if (proxy && !proxy->empty() &&
        (separator == std::string_view::npos || !proxy->ends_with(uri.substr(separator)))) {
        fail_check("libcurl's form of the URI changes what follows its scheme", uri, *proxy);
    }
}

} // namespace

// Input: the request's scheme on the first line, its host on the second, the list after them
// (also read as one URI of GIO's).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrel::fuzz::FuzzInput input(data, size);
    const std::string_view scheme = input.line();
    const std::string_view host = input.line();
    const std::string_view list = input.rest();
    check_proxy_list(list, scheme);
    check_bypass_list(list, host);
    check_gio_uri(list);
    return 0;
}
