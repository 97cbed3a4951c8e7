// The unpacker on any archive bytes: written to a file, unpacked into a fresh folder, what was
// written checked against the archive's directory, and both removed again before the next
// input, so a run leaves nothing behind.
#include "games/zip_extract.hpp"
#include "fuzz_support.hpp"
#include "games/zip_directory.hpp"
#include "platform/files.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

    fs::path root() const { return root_; }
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

// For each path an entry lands on, the largest uncompressed size declared for it: several
// entries may name one file (the later one wins), and any of them may be the one written.
std::map<fs::path, std::uint64_t> declared_sizes(const WorkFolder& work) {
    const tovrel::platform::UniqueFile file = tovrel::platform::open_file(work.archive(), "rb");
    if (!file) {
        tovrel::fuzz::fail_check("cannot reopen the archive", work.archive().native());
    }
    auto directory = tovrel::games::read_zip_directory(file.get());
    if (!directory) {
        tovrel::fuzz::fail_check("the archive unpacked but its directory is refused",
                                 directory.error());
    }
    std::map<fs::path, std::uint64_t> sizes;
    for (const tovrel::games::ZipEntry& entry : directory->entries) {
        auto target = tovrel::games::entry_target(work.destination(), entry.name);
        if (!target) {
            tovrel::fuzz::fail_check("an entry whose name escapes was unpacked", entry.name);
        }
        std::uint64_t& largest = sizes[target->lexically_normal()];
        largest = std::max(largest, entry.uncompressed_size);
    }
    return sizes;
}

// What an unpack that succeeded wrote: only folders and regular files, nothing outside the
// destination, and no file larger than the entries that land on it declare.
void check_what_was_written(const WorkFolder& work) {
    const auto sizes = declared_sizes(work);
    std::error_code error;
    for (const auto& item : fs::directory_iterator(work.root(), error)) {
        if (item.path() != work.archive() && item.path() != work.destination()) {
            tovrel::fuzz::fail_check("something was written beside the destination",
                                     item.path().native());
        }
    }
    for (auto item = fs::recursive_directory_iterator(work.destination(), error);
         !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
        const fs::file_status status = item->symlink_status(error);
        if (fs::is_directory(status)) {
            continue;
        }
        if (!fs::is_regular_file(status)) {
            tovrel::fuzz::fail_check("something other than a file or a folder was written",
                                     item->path().native());
        }
        const auto declared = sizes.find(item->path().lexically_normal());
        if (declared == sizes.end()) {
            tovrel::fuzz::fail_check("a file that no entry names was written",
                                     item->path().native());
        }
        const std::uint64_t size = item->file_size(error);
        if (size > declared->second) {
            tovrel::fuzz::fail_check(
                "a file is larger than its entries declare", item->path().native(),
                std::to_string(size) + " > " + std::to_string(declared->second));
        }
    }
    if (error) {
        tovrel::fuzz::fail_check("cannot list what was unpacked", error.message());
    }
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
    } else {
        check_what_was_written(work);
    }
    fs::remove_all(work.destination(), error);
    fs::remove(work.archive(), error);
    if (error) {
        tovrel::fuzz::fail_check("cannot clean up after the archive", error.message());
    }
    return 0;
}
