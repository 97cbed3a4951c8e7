// TerminateProcess, not the ExitProcess that std::_Exit comes to. ExitProcess stops the other
// threads wherever they are and then runs every library's detach code and the thread-local
// clean-up in the process, which takes locks a stopped thread may still hold. Under Wine it also
// gives up the process's server connection before the loader's own exit handlers have run, and
// the server kills a process that is not gone half a second later, so a busy machine sees a
// program that has written its last answer die of SIGKILL.
#include "platform/process_end.hpp"

#include <windows.h>

#include <cstdlib>

namespace tovrel::platform {

void end_process(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code); // not reached: terminating the current process does not return
}

} // namespace tovrel::platform
