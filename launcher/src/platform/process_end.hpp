// Ending this process at once, whatever its other threads are doing.
#pragma once

namespace tovrel::platform {

// Ends the process with `code` and runs nothing more in it: no static destructors, no exit
// handlers, no library's clean-up. Whatever must reach standard output is flushed first.
[[noreturn]] void end_process(int code);

} // namespace tovrel::platform
