// The page's origin: where page files and command calls are received, the content security
// policy sent with every page answer, and which asset answers a request path.
#pragma once

#include "assets/asset_provider.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::shell {

inline constexpr std::string_view PAGE_SCHEME = "tovrel";
inline constexpr std::string_view PAGE_ORIGIN = "tovrel://localhost";
inline constexpr std::string_view IPC_SCHEME = "ipc";
// The command channel's plain-http form, named in the policy so it is the only place allowed.
inline constexpr std::string_view IPC_HTTP_ORIGIN = "http://ipc.localhost";

// A navigation or page request that stays on the page's origin ("tovrel://localhost/...").
bool stays_on_page_origin(std::string_view uri);

// The policy's directives in order, with a script-src of "'self'" and the given digests.
std::string content_security_policy(const std::vector<std::string_view>& script_digests);

// The asset keys tried for a request path, in order; the first the provider finds is served.
std::vector<std::string> candidate_keys(std::string_view request_path);

// The Content-Type of a served file, by its key's extension.
std::string_view content_type_for(std::string_view key);

struct PageAnswer {
    std::string key; // the asset that was served
    assets::Bytes body;
    std::string content_type;
    std::string policy; // sent with every answer
};

// The answer for one page request, or nothing when no candidate exists.
std::optional<PageAnswer> answer_page_request(const assets::AssetProvider& provider,
                                              std::string_view request_path);

// Percent-decodes a URL path; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// The path a page request's asset keys are formed from: percent-decoded, or as sent when an
// escape is malformed, so such a request falls back to the document like any other unknown path.
std::string request_asset_path(std::string_view raw_path);

} // namespace tovrel::shell
