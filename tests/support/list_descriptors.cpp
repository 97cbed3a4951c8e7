// A stand-in for a game or a tool in tests: it writes down every descriptor it holds when it
// starts, one "number target" line each. With no arguments, as a game is started, into the file
// "descriptors" in its working folder; with any argument, as the upload tool is run, to standard
// output. A shell script would not do: the shell holds its script open itself.
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char**) {
    std::string lines;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return 1;
    }
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::atoi(name.c_str()) == own) {
            continue;
        }
        std::array<char, 4096> target{};
        const auto length =
            readlink(("/proc/self/fd/" + name).c_str(), target.data(), target.size() - 1);
        lines += name + " " + (length > 0 ? std::string(target.data(), length) : "?") + "\n";
    }
    closedir(folder);
    std::FILE* out = argc > 1 ? stdout : std::fopen("descriptors", "w");
    if (out == nullptr || std::fputs(lines.c_str(), out) < 0 || std::fflush(out) != 0) {
        return 1;
    }
    return 0;
}
