// An event handle marked inheritable, as a library that creates its handles that way leaves
// them: a started program that holds it at the same value can set it (the test child's
// "signal" step), which the test then sees here. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tovrel::testing {

class InheritableEvent {
  public:
    InheritableEvent() {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle_ = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    }
    ~InheritableEvent() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    InheritableEvent(const InheritableEvent&) = delete;
    InheritableEvent& operator=(const InheritableEvent&) = delete;

    bool inheritable() const {
        DWORD flags = 0;
        return handle_ != nullptr && GetHandleInformation(handle_, &flags) != FALSE &&
               (flags & HANDLE_FLAG_INHERIT) != 0;
    }
    // The handle's value, as the child's "signal" step reads it.
    std::string number() const { return std::to_string(reinterpret_cast<std::uintptr_t>(handle_)); }
    bool is_set() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

  private:
    HANDLE handle_ = nullptr;
};

// What the child's "signal" step writes when the value names no handle of its own.
inline constexpr const char* NOT_SET_NO_HANDLE = "not set: 6"; // ERROR_INVALID_HANDLE

} // namespace tovrel::testing
