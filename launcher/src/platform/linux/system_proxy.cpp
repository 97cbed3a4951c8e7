// The proxy for one request by GIO's default proxy resolver (glib-networking's GNOME or
// libproxy resolver): its first answer that libcurl can use.
#include "platform/system_proxy.hpp"

#include "platform/proxy_forms.hpp"

#include <gio/gio.h>

#include <memory>

namespace tovrel::platform {
namespace {

struct StringListFree {
    void operator()(gchar** list) const { g_strfreev(list); }
};

} // namespace

std::string system_proxy_for(const std::string& url) {
    // The default resolver is GIO's, made once for the process and never freed. A script is
    // fetched and run in the GNOME resolver's helper on the session bus, whose call ends at the
    // bus's own limit (25 s) when the script's server does not answer.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    GError* error = nullptr;
    const std::unique_ptr<gchar*, StringListFree> answers(
        g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error));
    // A resolver that cannot answer (a URL it refuses) gives no proxy to use.
    g_clear_error(&error);
    if (!answers) {
        return {};
    }
    for (gchar** answer = answers.get(); *answer != nullptr; ++answer) {
        if (auto proxy = curl_proxy_from_gio(*answer)) {
            return *proxy;
        }
    }
    return {};
}

} // namespace tovrel::platform
