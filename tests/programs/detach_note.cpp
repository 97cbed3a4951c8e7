// A Windows library the test child loads to show whether a library's clean-up ran as its process
// ended: it writes "library detached" to standard output when it is told the process detaches.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*library*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_DETACH) {
        static const char note[] = "library detached\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), note, sizeof note - 1, &written, nullptr);
    }
    return TRUE;
}
