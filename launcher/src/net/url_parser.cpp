// Placeholder definitions until the URL parser lands.
#include "net/url.hpp"

namespace tovrel::net {

bool Url::is_special() const { return false; }
std::string Url::serialize(bool) const { return {}; }
std::string Url::serialize_path() const { return {}; }
std::string Url::origin() const { return "null"; }
Result<Url> parse_url(std::string_view, const Url*) { return fail("not built yet"); }
std::optional<std::string> domain_to_ascii(std::string_view) { return std::nullopt; }
std::string percent_encode(std::string_view input, EncodeSet) { return std::string(input); }
std::string percent_decode(std::string_view input) { return std::string(input); }

} // namespace tovrel::net
