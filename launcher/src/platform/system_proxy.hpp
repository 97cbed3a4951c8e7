// The proxy the user's own setting gives one request, read where each system keeps it: the
// desktop's proxy settings through GIO on Linux, the Internet settings through WinHTTP on
// Windows. The environment's proxy variables are libcurl's to read, above this.
#pragma once

#include <string>

namespace tovrel::platform {

// The proxy for a request to `url` (an absolute http or https URL) by the user's setting, in
// the form libcurl takes ("host:port", or with the proxy's own scheme: "socks5h://host:port"),
// or an empty text for a direct connection. It is decided for this URL, so a configuration
// script that picks a proxy per host is followed per request. Nothing fails here: a setting
// that cannot be read or a script that cannot be fetched or run leaves the request to what the
// system does without it (the fixed proxy where one is set, else a direct connection).
//
// Linux: GIO's default proxy resolver, which on a GNOME desktop follows the desktop's settings
// and their script (run by glib-networking's helper on the session bus), and elsewhere
// libproxy's reading of the desktop and the session. Windows: the user's Internet settings
// (WinHttpGetIEProxyConfigForCurrentUser); automatic detection and the configuration script
// through WinHttpGetProxyForUrl, then the fixed proxy with its bypass list as Windows means it.
[[nodiscard]] std::string system_proxy_for(const std::string& url);

} // namespace tovrel::platform
