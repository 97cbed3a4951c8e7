// The byte form of the standard streams, for programs whose input and output are a protocol.
#pragma once

namespace tovrel::platform {

// The standard streams carry their bytes unchanged: no "\r\n" for "\n" on Windows.
void keep_standard_streams_binary();

} // namespace tovrel::platform
