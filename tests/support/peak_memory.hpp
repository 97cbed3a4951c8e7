// The peak resident memory that one piece of work adds, measured in a child process from Linux's
// own figures, for the tests and benchmarks that bound it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace tovrel::testing {

// One field of /proc/self/status in KiB, or -1.
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        long value = 0;
        if (name == field && status >> value) {
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

struct PeakGrowth {
    bool result = false; // what the work returned
    double seconds = 0;
    long growth_kib = -1; // -1: the child failed, or its peak could not be read
};

// Runs `work` (returning bool) in a child process, so that the peak belongs to it alone and not to
// what this process did before: the child starts from this process's memory, sets its high-water
// mark to what it holds at that moment, works, and reports the mark's rise.
template <typename Work> PeakGrowth peak_growth_in_child(const Work& work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        PeakGrowth figures;
        // Writing 5 sets VmHWM to the current resident size.
        const int clear_refs = open("/proc/self/clear_refs", O_WRONLY);
        const bool reset = clear_refs >= 0 && write(clear_refs, "5", 1) == 1;
        const long before = status_kib("VmHWM:");
        const auto started = std::chrono::steady_clock::now();
        figures.result = work();
        figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const long after = status_kib("VmHWM:");
        if (reset && before >= 0 && after >= 0) {
            figures.growth_kib = after - before;
        }
        const auto written = write(pipe_ends[1], &figures, sizeof figures);
        _exit(written == sizeof figures ? 0 : 1);
    }
    close(pipe_ends[1]);
    PeakGrowth figures;
    const bool reported = child > 0 && read(pipe_ends[0], &figures, sizeof figures) ==
                                           static_cast<ssize_t>(sizeof figures);
    close(pipe_ends[0]);
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    return reported ? figures : PeakGrowth{};
}

} // namespace tovrel::testing
