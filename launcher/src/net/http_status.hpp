// The standard reason phrases of HTTP status codes, for the messages that name a status.
#pragma once

#include <string_view>

namespace tovrel::net {

// "Not Found" for 404; "<unknown status code>" for a code without a standard phrase.
[[nodiscard]] std::string_view reason_phrase(long status);

} // namespace tovrel::net
