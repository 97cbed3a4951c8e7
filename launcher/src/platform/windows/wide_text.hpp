// UTF-8 to UTF-16 and back at the system calls, and the system's text for an error code:
// shared by the files of platform/windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tovrel::platform::windows {

// Text the system takes; bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view text);

// Text from the system; an unpaired surrogate becomes U+FFFD.
std::string from_wide(std::wstring_view text);

// FormatMessageW's text for a system error code, without its line end; "os error {code}" when
// the system has none.
std::string error_text(DWORD code);

// Closes a kernel handle that is still ours when it goes out of scope.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const {
        return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
    }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid()) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

} // namespace tovrel::platform::windows
