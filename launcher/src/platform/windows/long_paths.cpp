// Building extended-length paths by the rules Win32 itself applies to absolute paths, without
// the steps that change names (trimming, device names), which the "\\?\" form switches off.
#include "platform/windows/long_paths.hpp"

#include <string_view>
#include <vector>

namespace tovrel::platform::windows {
namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// What "Naming Files, Paths, and Namespaces" reserves; the "\\?\" form would let some of them
// through to the file system, and ':' there names a stream of a file, not a file.
bool is_reserved(wchar_t c) {
    return c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos;
}

// The text a call writes into a buffer of the size it is given. Such calls answer with the
// length written, with the size needed (its NUL counted) when the buffer is too small, or with 0
// on failure, which gives the empty text.
template <typename Call> std::wstring grown_text(Call call) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(static_cast<DWORD>(text.size()), text.data());
        if (length == 0) {
            return {};
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);
    }
}

std::wstring current_folder() {
    return grown_text(
        [](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); });
}

// The current folder of a drive ("D:" alone), as the system keeps one per drive.
std::wstring drive_folder(std::wstring_view drive) {
    const std::wstring name(drive);
    return grown_text([&](DWORD size, wchar_t* buffer) {
        return GetFullPathNameW(name.c_str(), size, buffer, nullptr);
    });
}

// "\\?\" and the root of an absolute path; `rest` is what follows the root.
struct Root {
    std::wstring prefix;
    std::wstring_view rest;
};

std::expected<Root, std::error_code> absolute_root(std::wstring_view text) {
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        std::size_t server_end = 2;
        while (server_end < text.size() && !is_separator(text[server_end])) {
            ++server_end;
        }
        std::size_t share_end = server_end + 1;
        while (share_end < text.size() && !is_separator(text[share_end])) {
            ++share_end;
        }
        if (server_end == 2 || server_end >= text.size() || share_end == server_end + 1) {
            return std::unexpected(windows_error(ERROR_BAD_PATHNAME));
        }
        std::wstring prefix = L"\\\\?\\UNC\\";
        prefix.append(text.substr(2, server_end - 2));
        prefix.push_back(L'\\');
        prefix.append(text.substr(server_end + 1, share_end - server_end - 1));
        return Root{std::move(prefix), text.substr(std::min(share_end, text.size()))};
    }
    std::wstring prefix = L"\\\\?\\";
    prefix.append(text.substr(0, 2));
    return Root{std::move(prefix), text.substr(2)};
}

} // namespace

std::expected<std::wstring, std::error_code> extended_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.find(L'\0') != std::wstring::npos) {
        return std::unexpected(windows_error(ERROR_INVALID_NAME));
    }
    // Already a form the system takes as it is.
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
        return text;
    }
    const bool unc = text.size() >= 2 && is_separator(text[0]) && is_separator(text[1]);
    const bool drive = text.size() >= 2 && text[1] == L':';
    if (!unc && !(drive && text.size() >= 3 && is_separator(text[2]))) {
        // Not absolute: drive-relative ("D:x"), rooted on the current drive ("\x") or relative
        // to the current folder; made absolute first, as the system itself would.
        std::wstring base;
        std::wstring_view rest = text;
        if (drive) {
            base = drive_folder(rest.substr(0, 2));
            rest.remove_prefix(2);
        } else if (!text.empty() && is_separator(text[0])) {
            base = std::filesystem::path(current_folder()).root_name().native();
        } else {
            base = current_folder();
        }
        if (base.empty()) {
            const DWORD error = GetLastError();
            return std::unexpected(windows_error(error != 0 ? error : ERROR_BAD_PATHNAME));
        }
        base.push_back(L'\\');
        base.append(rest);
        return extended_path(std::filesystem::path(std::move(base)));
    }
    auto root = absolute_root(text);
    if (!root) {
        return std::unexpected(root.error());
    }
    std::vector<std::wstring_view> names;
    std::wstring_view rest = root->rest;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        std::wstring_view name = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (name.empty() || name == L".") {
            continue;
        }
        if (name == L"..") {
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        for (wchar_t c : name) {
            if (is_reserved(c)) {
                return std::unexpected(windows_error(ERROR_INVALID_NAME));
            }
        }
        names.push_back(name);
    }
    std::wstring extended = std::move(root->prefix);
    for (std::wstring_view name : names) {
        extended.push_back(L'\\');
        extended.append(name);
    }
    if (names.empty()) {
        extended.push_back(L'\\');
    }
    return extended;
}

} // namespace tovrel::platform::windows
