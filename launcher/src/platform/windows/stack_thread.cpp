// A Windows thread with its stack reserved at the size asked for.
#include "platform/stack_thread.hpp"

#include "platform/windows/wide_text.hpp"

#include <memory>
#include <string>

namespace tovrel::platform {
namespace {

struct NamedBody {
    std::string name;
    std::function<void()> body;
};

DWORD WINAPI run_body(void* raw) {
    std::unique_ptr<NamedBody> job(static_cast<NamedBody*>(raw));
    // Thread names came with Windows 10; the call is looked up so an older system still runs.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"); kernel != nullptr) {
        auto set_description = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
        if (set_description != nullptr) {
            set_description(GetCurrentThread(), windows::to_wide(job->name).c_str());
        }
    }
    job->body();
    return 0;
}

} // namespace

Result<void> run_on_own_stack(std::size_t stack_bytes, std::string_view name,
                              std::function<void()> body) {
    auto boxed =
        std::make_unique<NamedBody>(NamedBody{std::string(name.substr(0, 15)), std::move(body)});
    windows::OwnedHandle thread(CreateThread(nullptr, stack_bytes, run_body, boxed.get(),
                                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread.valid()) {
        return fail(windows::error_text(GetLastError()));
    }
    boxed.release(); // the thread owns it now
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

} // namespace tovrel::platform
