// The C run time opens the standard streams in text mode; binary mode keeps them as bytes.
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace tovrel::platform {

void keep_standard_streams_binary() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace tovrel::platform
