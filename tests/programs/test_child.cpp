// A small program the play and vantor tests start in place of a game or of the upload tool,
// the same on Linux and Windows. It does what the file "<its own path>.script" says, one step
// a line:
//   out TEXT / err TEXT     write TEXT (with \n, \\ and \xHH escapes) to standard output / error
//   args                    write each argument as "[argument]" to standard output
//   argc                    write the number of arguments to standard output
//   drain                   read standard input to its end
//   err-fill COUNT CHAR     write COUNT copies of CHAR to standard error
//   report PATH             write "PWD=<working folder>" and each TOVREL_ variable to PATH
//   environment PATH        write every variable, one a line, to PATH in the order the
//                           program was given them (on Windows, its environment block's)
//   wait-remove PATH        wait until PATH exists, then remove it
//   signal NUMBER PATH      (Windows) set the event whose handle value is NUMBER, and write to
//                           PATH "set" or "not set: <why>"
//   hooks [LIBRARY]         register an exit handler that writes "exit handler ran" to standard
//                           output, and (Windows) load LIBRARY, whose detach does the same
//   exit CODE               end with CODE, as returning from main does
//   end CODE                end with CODE through the launcher's end_process
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/process_end.hpp"
#include "platform/standard_streams.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#define TOVREL_ENVIRONMENT _environ
#else
extern char** environ;
#define TOVREL_ENVIRONMENT environ
#endif

namespace {

namespace fs = std::filesystem;

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        if (next == 'n') {
            out.push_back('\n');
        } else if (next == 'x' && i + 2 < text.size() + 1) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(next);
        }
    }
    return out;
}

void write(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void write_file(const fs::path& path, const std::string& text) {
    auto file = tovrel::platform::open_file(path, "wb");
    if (file) {
        std::fwrite(text.data(), 1, text.size(), file.get());
    }
}

void report(const fs::path& path) {
    std::string text = "PWD=" + tovrel::platform::path_text(fs::current_path()) + "\n";
    for (char** variable = TOVREL_ENVIRONMENT; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).starts_with("TOVREL_")) {
            text += *variable;
            text += "\n";
        }
    }
    write_file(path, text);
}

// The environment as the system handed it over.
std::string environment_lines() {
    std::string text;
#if defined(_WIN32)
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';
         entry += wcslen(entry) + 1) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, entry, -1, nullptr, 0, nullptr, nullptr);
        std::string line(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, entry, -1, line.data(), length, nullptr, nullptr);
        text += line + "\n";
    }
    FreeEnvironmentStringsW(block);
#else
    for (char** variable = TOVREL_ENVIRONMENT; *variable != nullptr; ++variable) {
        text += *variable;
        text += "\n";
    }
#endif
    return text;
}

void note_exit_handler() {
    write(stdout, "exit handler ran\n");
}

// What would run after the program's own code as it ends, each telling so on standard output.
void register_hooks([[maybe_unused]] const std::string& library) {
    std::atexit(note_exit_handler);
#if defined(_WIN32)
    if (!library.empty()) {
        LoadLibraryW(tovrel::platform::utf8_path(library).c_str());
    }
#endif
}

#if defined(_WIN32)
// Whether this process holds an event handle at `number`: a handle its starter marked
// inheritable shows up at the starter's value, if it was passed on at all.
void signal_event(const std::string& number_and_path) {
    const auto space = number_and_path.find(' ');
    const auto number = std::stoull(number_and_path.substr(0, space));
    HANDLE event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    std::string text = "set";
    if (SetEvent(event) == FALSE) {
        text = "not set: " + std::to_string(GetLastError());
    }
    write_file(tovrel::platform::utf8_path(number_and_path.substr(space + 1)), text);
}
#endif

} // namespace

int main(int argc, char** argv) {
    tovrel::platform::keep_standard_streams_binary();
    auto self = tovrel::platform::running_executable();
    if (!self) {
        return 120;
    }
    std::ifstream script(fs::path(*self).concat(".script"), std::ios::binary);
    for (std::string line; std::getline(script, line);) {
        const auto space = line.find(' ');
        const std::string step = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (step == "out") {
            write(stdout, unescaped(rest));
        } else if (step == "err") {
            write(stderr, unescaped(rest));
        } else if (step == "args") {
            for (int i = 1; i < argc; ++i) {
                write(stdout, "[" + std::string(argv[i]) + "]");
            }
        } else if (step == "argc") {
            write(stdout, std::to_string(argc - 1));
        } else if (step == "drain") {
            char buffer[4096];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
        } else if (step == "err-fill") {
            const auto count = std::stoul(rest.substr(0, rest.find(' ')));
            write(stderr, std::string(count, rest.back()));
        } else if (step == "report") {
            report(tovrel::platform::utf8_path(rest));
        } else if (step == "environment") {
            write_file(tovrel::platform::utf8_path(rest), environment_lines());
        } else if (step == "wait-remove") {
            std::error_code error;
            while (!fs::remove(tovrel::platform::utf8_path(rest), error)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
#if defined(_WIN32)
        } else if (step == "signal") {
            signal_event(rest);
#endif
        } else if (step == "hooks") {
            register_hooks(rest);
        } else if (step == "exit") {
            return std::atoi(rest.c_str());
        } else if (step == "end") {
            tovrel::platform::end_process(std::atoi(rest.c_str()));
        }
    }
    return 0;
}
