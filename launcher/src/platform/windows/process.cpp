// Child processes with CreateProcessW: a UTF-16 command line quoted for the C run time's
// splitting rules, a UTF-16 environment block, and only the three standard handles inherited.
#include "platform/process.hpp"

#include "platform/windows/wide_text.hpp"

#include <algorithm>
#include <cwctype>
#include <thread>

namespace tovrel::platform {
namespace {

using windows::OwnedHandle;

int handle_number(HANDLE handle) {
    return static_cast<int>(HandleToLong(handle));
}
HANDLE number_handle(int number) {
    return LongToHandle(number);
}

// How the C run time (and CommandLineToArgvW) splits a command line back into arguments: an
// argument with white space or a quote is quoted; backslashes are literal unless they come
// before a quote, where each is doubled and the quote escaped.
void append_quoted(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line.append(argument);
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

std::wstring command_line(const SpawnOptions& options) {
    std::wstring line;
    append_quoted(line, options.program.native());
    for (const auto& arg : options.args) {
        line.push_back(L' ');
        append_quoted(line, windows::to_wide(arg));
    }
    return line;
}

// Variable names are compared as Windows does: ordinally, after upper-casing (so "_" sorts
// after the letters).
int compare_names(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

// A variable's name; those that start with "=" (the drives' current folders) keep it in theirs.
std::wstring_view name_of(std::wstring_view entry) {
    return entry.substr(0, entry.find(L'=', 1));
}

// The launcher's environment with the extras set over it, each replacing the variable of the
// same name, as a block of NUL-ended entries closed by one more NUL. CreateProcessW takes the
// block sorted by name without regard to case, the order Windows keeps its own in.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& extras) {
    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW(); own != nullptr) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(own);
    }
    for (const auto& [name, value] : extras) {
        std::wstring wide_name = windows::to_wide(name);
        std::erase_if(entries, [&](const std::wstring& entry) {
            return compare_names(name_of(entry), wide_name) == CSTR_EQUAL;
        });
        entries.push_back(wide_name + L"=" + windows::to_wide(value));
    }
    std::ranges::stable_sort(entries, [](const std::wstring& a, const std::wstring& b) {
        return compare_names(name_of(a), name_of(b)) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& entry : entries) {
        block.append(entry);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

bool holds_nul(const SpawnOptions& options) {
    auto has_nul = [](auto text) { return text.find(decltype(text[0]){}) != decltype(text)::npos; };
    if (has_nul(std::wstring_view(options.program.native())) ||
        (options.working_folder && has_nul(std::wstring_view(options.working_folder->native())))) {
        return true;
    }
    for (const auto& arg : options.args) {
        if (has_nul(std::string_view(arg))) {
            return true;
        }
    }
    for (const auto& [name, value] : options.extra_environment) {
        if (has_nul(std::string_view(name)) || has_nul(std::string_view(value))) {
            return true;
        }
    }
    return false;
}

// An inheritable copy of one of the launcher's own standard handles, or none when it has none.
OwnedHandle inheritable_copy(HANDLE own) {
    HANDLE copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS) == FALSE) {
        return OwnedHandle();
    }
    return OwnedHandle(copy);
}

struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};

Result<Pipe> make_pipe() {
    // Only the child's end is inheritable, and only through the handle list.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (CreatePipe(&read, &write, &inherit, 0) == FALSE) {
        return fail(windows::error_text(GetLastError()));
    }
    Pipe pipe{OwnedHandle(read), OwnedHandle(write)};
    SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

struct AttributeListDelete {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDelete>;

// The list that tells CreateProcessW which handles the child inherits: these and no other.
Result<AttributeList> handle_list(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* raw = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (raw == nullptr) {
        return fail(windows::error_text(ERROR_NOT_ENOUGH_MEMORY));
    }
    if (InitializeProcThreadAttributeList(raw, 1, 0, &size) == FALSE) {
        DWORD error = GetLastError();
        HeapFree(GetProcessHeap(), 0, raw);
        return fail(windows::error_text(error));
    }
    AttributeList list(raw);
    if (UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  handles.size() * sizeof(HANDLE), nullptr, nullptr) == FALSE) {
        return fail(windows::error_text(GetLastError()));
    }
    return list;
}

} // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    if (holds_nul(options)) {
        return fail(windows::error_text(ERROR_INVALID_PARAMETER));
    }
    OwnedHandle input;
    OwnedHandle output;
    OwnedHandle error_output;
    OwnedHandle out_read;
    OwnedHandle err_read;
    if (options.streams == ChildStreams::capture) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        input.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
        if (!input.valid()) {
            return fail(windows::error_text(GetLastError()));
        }
        auto out_pipe = make_pipe();
        if (!out_pipe) {
            return fail(out_pipe.error());
        }
        auto err_pipe = make_pipe();
        if (!err_pipe) {
            return fail(err_pipe.error());
        }
        out_read = std::move(out_pipe->read);
        output = std::move(out_pipe->write);
        err_read = std::move(err_pipe->read);
        error_output = std::move(err_pipe->write);
    } else {
        input = inheritable_copy(GetStdHandle(STD_INPUT_HANDLE));
        output = inheritable_copy(GetStdHandle(STD_OUTPUT_HANDLE));
        error_output = inheritable_copy(GetStdHandle(STD_ERROR_HANDLE));
    }

    std::vector<HANDLE> inherited;
    for (const OwnedHandle* handle : {&input, &output, &error_output}) {
        if (handle->valid()) {
            inherited.push_back(handle->get());
        }
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error_output.get();
    AttributeList attributes;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (!inherited.empty()) {
        auto list = handle_list(inherited);
        if (!list) {
            return fail(list.error());
        }
        attributes = std::move(*list);
        startup.lpAttributeList = attributes.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    std::wstring program = options.program.native();
    std::wstring line = command_line(options);
    std::wstring environment = environment_block(options.extra_environment);
    std::wstring folder = options.working_folder ? options.working_folder->native() : L"";
    PROCESS_INFORMATION started{};
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, !inherited.empty(), flags,
                       environment.data(), folder.empty() ? nullptr : folder.c_str(),
                       &startup.StartupInfo, &started) == FALSE) {
        return fail(windows::error_text(GetLastError()));
    }
    CloseHandle(started.hThread);
    ChildProcess child(static_cast<int>(started.dwProcessId), handle_number(out_read.release()),
                       handle_number(err_read.release()));
    child.process_handle_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)), reaped_(std::exchange(other.reaped_, true)),
      process_handle_(std::exchange(other.process_handle_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        out_fd_ = std::exchange(other.out_fd_, -1);
        err_fd_ = std::exchange(other.err_fd_, -1);
        reaped_ = std::exchange(other.reaped_, true);
        process_handle_ = std::exchange(other.process_handle_, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() {
    // Pipes first: a child still writing then ends on a broken pipe instead of waiting for us.
    for (int* handle : {&out_fd_, &err_fd_}) {
        if (*handle > 0) {
            CloseHandle(number_handle(*handle));
        }
        *handle = -1;
    }
    if (process_handle_ != 0) {
        CloseHandle(reinterpret_cast<HANDLE>(process_handle_));
        process_handle_ = 0;
    }
    pid_ = -1;
}

Result<CapturedOutput> ChildProcess::read_outputs() {
    OwnedHandle out(out_fd_ > 0 ? number_handle(out_fd_) : nullptr);
    OwnedHandle err(err_fd_ > 0 ? number_handle(err_fd_) : nullptr);
    out_fd_ = -1;
    err_fd_ = -1;
    // Anonymous pipes cannot be waited on together, so each is read on a thread of its own.
    auto drain = [](HANDLE pipe, std::string& sink) -> DWORD {
        char buffer[65536];
        for (;;) {
            DWORD count = 0;
            if (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) == FALSE) {
                DWORD error = GetLastError();
                return error == ERROR_BROKEN_PIPE ? ERROR_SUCCESS : error;
            }
            if (count == 0) {
                return ERROR_SUCCESS;
            }
            sink.append(buffer, count);
        }
    };
    CapturedOutput output;
    DWORD err_status = ERROR_SUCCESS;
    std::thread err_reader;
    if (err.valid()) {
        err_reader = std::thread([&] { err_status = drain(err.get(), output.err); });
    }
    DWORD out_status = out.valid() ? drain(out.get(), output.out) : ERROR_SUCCESS;
    if (err_reader.joinable()) {
        err_reader.join();
    }
    if (out_status != ERROR_SUCCESS || err_status != ERROR_SUCCESS) {
        return fail(windows::error_text(out_status != ERROR_SUCCESS ? out_status : err_status));
    }
    return output;
}

Result<int> ChildProcess::wait() {
    if (process_handle_ == 0 || reaped_) {
        return fail(windows::error_text(ERROR_INVALID_HANDLE));
    }
    auto process = reinterpret_cast<HANDLE>(process_handle_);
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) {
        reaped_ = true;
        return fail(windows::error_text(GetLastError()));
    }
    reaped_ = true;
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code) == FALSE) {
        return fail(windows::error_text(GetLastError()));
    }
    return static_cast<int>(code);
}

void make_executable_by_user(const std::filesystem::path&) {
    // Windows starts a program by its name and contents; there is no execute bit to set.
}

std::string path_text(const std::filesystem::path& path) {
    return windows::from_wide(path.native());
}

} // namespace tovrel::platform
