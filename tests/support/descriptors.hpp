// What this test process holds open, read from /proc, for tests of what a started program
// inherits.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tovrel::testing {

// Each descriptor this process holds, with what it names: a path, or "socket:[inode]" and such.
inline std::map<int, std::string> open_descriptors() {
    std::map<int, std::string> held;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        auto target = std::filesystem::read_symlink(entry.path(), unreadable);
        held[std::stoi(entry.path().filename().string())] = unreadable ? "?" : target.string();
    }
    return held;
}

// The descriptors of this process whose target is `target`.
inline std::vector<int> descriptors_naming(const std::string& target) {
    std::vector<int> found;
    for (const auto& [fd, named] : open_descriptors()) {
        if (named == target) {
            found.push_back(fd);
        }
    }
    return found;
}

// The names ("socket:[inode]") of the TCP sockets on this machine whose peer is `port`, in any
// state; matched against open_descriptors they are this process's connections to that port.
inline std::set<std::string> tcp_sockets_to(int port) {
    std::set<std::string> sockets;
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string word; fields >> word;) {
            field.push_back(word);
        }
        if (field.size() < 10) {
            continue;
        }
        const auto colon = field[2].find(':');
        if (colon != std::string::npos &&
            std::stoi(field[2].substr(colon + 1), nullptr, 16) == port) {
            sockets.insert("socket:[" + field[9] + "]");
        }
    }
    return sockets;
}

inline bool closes_on_exec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// The "number target" lines that the list_descriptors program writes.
inline std::map<int, std::string> parse_descriptor_list(const std::string& text) {
    std::map<int, std::string> held;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        held[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    return held;
}

} // namespace tovrel::testing
