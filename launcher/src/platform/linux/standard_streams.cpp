// Linux streams are bytes already.
#include "platform/standard_streams.hpp"

namespace tovrel::platform {

void keep_standard_streams_binary() {}

} // namespace tovrel::platform
