// _exit is the system call itself: the other threads stop where they are and nothing else runs.
#include "platform/process_end.hpp"

#include <cstdlib>

namespace tovrel::platform {

void end_process(int code) {
    std::_Exit(code);
}

} // namespace tovrel::platform
