// What every libcurl client of this project sets up alike on a handle (the shared client, the
// build download, the upload tool): the same protocols, TLS checks, redirects, signals and
// proxy, sockets that no started program inherits, and the request's header lines in forms
// libcurl sends as given.
#pragma once

#include "core/result.hpp"
#include "net/curl_handles.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tovrel::net {

// The request's URL, http and https only, no redirects followed, the peer's certificate and name
// checked against the system's trusted roots, no signals (transfers run on worker threads), the
// connect timeout given, and the proxy decided for this URL: the environment's where it names
// one, else the system's setting (platform/system_proxy.hpp), and its answer to CONNECT kept
// from the header callbacks. Set for each request, after any curl_easy_reset, so that the proxy
// follows the URL.
void apply_common_options(CURL* handle, const std::string& url, long connect_timeout_seconds);

// Every socket the handle opens from now on is created close-on-exec. curl_easy_reset undoes
// this, so it is set again for each request.
void open_sockets_uninherited(CURL* handle);

// The header lines for libcurl, in order, each header sent with exactly its value. libcurl drops
// a line whose value is empty or blank: an empty value goes in libcurl's own form for it
// ("name;"), and a blank one is written after the first line whose value is not blank, in the
// same entry, since libcurl sends each entry as it is once its first header has a value. The
// values must hold no CR, LF or NUL (with_token and the shared client's check see to that).
// Fails with libcurl's text when the list cannot be built.
[[nodiscard]] Result<HeaderList>
header_lines(const std::vector<std::pair<std::string, std::string>>& headers);

// Adds one line as given (a libcurl directive such as "Expect:"); false when out of memory.
[[nodiscard]] bool append_line(HeaderList& list, const std::string& line);

} // namespace tovrel::net
