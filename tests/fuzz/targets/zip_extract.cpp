// The unpacker on any archive bytes: written to a file, unpacked into a fresh folder, and both
// removed again before the next input, so a run leaves nothing behind.
#include "games/zip_extract.hpp"
#include "fuzz_support.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

// Lets a sanitizer's report remove the work folder too; absent from builds without one.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// One folder per process (libFuzzer's jobs run side by side), under TMPDIR, named by the
// process id. A crash ends the process without clean-up, so folders of processes that are gone
// are removed when the next one starts.
class WorkFolder {
  public:
    WorkFolder() {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        remove_abandoned(base);
        root_ = base / (std::string(PREFIX) + std::to_string(getpid()));
        std::error_code error;
        fs::remove_all(root_, error);
        if (!fs::create_directory(root_, error)) {
            tovrel::fuzz::fail_check("cannot create the work folder", root_.native(),
                                     error.message());
        }
        if (__sanitizer_set_death_callback != nullptr) {
            __sanitizer_set_death_callback([] { remove_folder(); });
        }
    }
    ~WorkFolder() { remove_folder(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    fs::path archive() const { return root_ / "build.zip"; }
    fs::path destination() const { return root_ / "game"; }

    static void remove_folder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

  private:
    static constexpr std::string_view PREFIX = "tovrel-fuzz-zip-";

    static void remove_abandoned(const fs::path& base) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(base, error)) {
            const std::string name = entry.path().filename();
            if (!name.starts_with(PREFIX)) {
                continue;
            }
            const std::string_view digits = std::string_view(name).substr(PREFIX.size());
            pid_t pid = 0;
            const auto [end, parsed] =
                std::from_chars(digits.data(), digits.data() + digits.size(), pid);
            if (parsed == std::errc() && end == digits.data() + digits.size() && pid > 0 &&
                kill(pid, 0) != 0 && errno == ESRCH) {
                fs::remove_all(entry.path(), error);
            }
        }
    }

    static inline fs::path root_;
};

WorkFolder& work_folder() {
    static WorkFolder folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const WorkFolder& work = work_folder();
    {
        std::ofstream out(work.archive(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            tovrel::fuzz::fail_check("cannot write the archive", work.archive().native());
        }
    }
    std::error_code error;
    fs::create_directory(work.destination(), error);
    if (auto unpacked = tovrel::games::extract_zip(work.archive(), work.destination()); !unpacked) {
        tovrel::fuzz::require_utf8("the failure text is not UTF-8", unpacked.error());
    }
    fs::remove_all(work.destination(), error);
    fs::remove(work.archive(), error);
    if (error) {
        tovrel::fuzz::fail_check("cannot clean up after the archive", error.message());
    }
    return 0;
}
