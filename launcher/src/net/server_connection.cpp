// Placeholder definitions until the server connection lands.
#include "net/server_connection.hpp"

namespace tovrel::net {

Result<std::string> normalize_server(std::string_view) { return fail("not built yet"); }
Result<Json> api_request(std::string_view, std::string_view, std::string_view,
                         const std::optional<Json>&) {
    return fail("not built yet");
}
HttpRequest with_token(HttpRequest request, std::string_view) { return request; }
Result<HttpAnswer> send_on_shared_client(const HttpRequest&) { return fail("not built yet"); }
Result<Json> read_answer(const HttpAnswer&) { return fail("not built yet"); }
bool looks_like_html(std::string_view text) { return text.find('<') != std::string_view::npos; }

} // namespace tovrel::net
