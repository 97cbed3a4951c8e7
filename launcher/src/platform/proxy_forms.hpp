// The systems' proxy texts in libcurl's terms: the proxy and bypass lists of the Windows
// Internet settings as Windows means them, and the proxy URIs of GIO's resolver. Kept apart
// from the system calls so that every build tests them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {

// The proxy a Windows proxy list names for a URL of `scheme` ("http", "https"): the list holds
// entries of the form [scheme=][scheme://]server[:port], separated by ";" or white space. The
// first entry for the scheme wins, else the first entry without a scheme before "=" (one proxy
// for every scheme); an empty text when the list names none for it, which means a direct
// connection. Entries for other schemes (ftp, socks) are passed over, as WinHTTP does.
[[nodiscard]] std::string windows_proxy_for_scheme(std::string_view list, std::string_view scheme);

// Whether a Windows bypass list exempts `host` from the proxy. The entries, separated by ";" or
// white space, are patterns matched against the whole host name without regard to ASCII case,
// "*" standing for any run of characters: "*.example.com" is every name under example.com,
// "10.*" every address that starts so, and ".example.com" reads as "*.example.com". "<local>"
// is every host name without a dot (an address, IPv4 or IPv6, is never one).
[[nodiscard]] bool windows_bypass_matches(std::string_view list, std::string_view host);

// What libcurl takes for one proxy URI that GIO's resolver answered: an empty text for
// "direct://"; http and https proxies as they are; "socks://" and "socks5://" as "socks5h://",
// "socks4a://" and "socks4://" as they are (GIO's SOCKS 5 sends the host name, as libcurl's
// socks5h does). None for a kind libcurl cannot use, so that the next answer is tried.
[[nodiscard]] std::optional<std::string> curl_proxy_from_gio(std::string_view uri);

} // namespace tovrel::platform
