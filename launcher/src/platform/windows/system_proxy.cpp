// The proxy for one request by the user's Internet settings, as WinHTTP's own clients follow
// them: automatic detection, then the configuration script (both run by WinHttpGetProxyForUrl
// for the request's URL), then the fixed proxy with its bypass list. What detection found, and
// which scripts could not be fetched, is kept for a few minutes.
#include "platform/system_proxy.hpp"

#include "platform/proxy_forms.hpp"
#include "platform/windows/wide_text.hpp"

#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace tovrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Detection that finds nothing takes seconds, and so does a script server that does not
// answer; kept this long, their outcome is waited for once by a burst of requests and the
// friends refresh, and a network that changed is still noticed soon (.NET's HTTP stack
// likewise remembers a failed detection for minutes).
constexpr auto KEPT_FOR = std::chrono::minutes(5);

// The script download's resolve, connect, send and receive limits, within the request's own.
constexpr int SCRIPT_TIMEOUT_MS = 10'000;

// Text that WinHTTP hands over for the caller to free.
class GlobalText {
  public:
    GlobalText() = default;
    explicit GlobalText(LPWSTR owned) : text_(owned) {}
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text_ != nullptr) {
            GlobalFree(text_);
        }
    }
    [[nodiscard]] bool empty() const { return text_ == nullptr || text_[0] == L'\0'; }
    [[nodiscard]] std::wstring wide() const { return empty() ? std::wstring() : text_; }
    [[nodiscard]] std::string utf8() const { return windows::from_wide(wide()); }

  private:
    LPWSTR text_ = nullptr;
};

// What automatic detection found: the script's address, or an empty text when it found none.
// Callers that come while detection runs wait for that one run instead of starting their own;
// no lock is held while it runs.
class DetectedScript {
  public:
    template <class Detect> std::wstring get(Detect detect) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return !detecting_; });
        if (kept_ && Clock::now() - kept_->second <= KEPT_FOR) {
            return kept_->first;
        }
        detecting_ = true;
        lock.unlock();
        std::optional<std::wstring> found;
        try {
            found = detect();
        } catch (...) {
            // Out of memory: nothing found, and the waiting callers still go on.
        }
        lock.lock();
        detecting_ = false;
        if (found) {
            kept_.emplace(*found, Clock::now());
        }
        done_.notify_all();
        return found.value_or(std::wstring());
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool detecting_ = false;
    std::optional<std::pair<std::wstring, Clock::time_point>> kept_;
};

// The scripts that could not be fetched lately, each with the time it failed.
class UnfetchedScripts {
  public:
    [[nodiscard]] bool contains(const std::wstring& script) {
        std::lock_guard lock(mutex_);
        std::erase_if(failed_, [now = Clock::now()](const auto& entry) {
            return now - entry.second > KEPT_FOR;
        });
        return failed_.contains(script);
    }
    void add(const std::wstring& script) {
        std::lock_guard lock(mutex_);
        failed_.insert_or_assign(script, Clock::now());
    }

  private:
    std::mutex mutex_;
    std::map<std::wstring, Clock::time_point> failed_;
};

// Never destroyed, like the session: detached threads may still ask while the process ends.
DetectedScript& detected_memory() {
    static auto* const MEMORY = new DetectedScript;
    return *MEMORY;
}
UnfetchedScripts& unfetched_scripts() {
    static auto* const SCRIPTS = new UnfetchedScripts;
    return *SCRIPTS;
}

// The session the scripts are fetched and run in, opened once; null when it cannot be opened,
// and then no script is followed.
HINTERNET script_session() {
    static const HINTERNET SESSION = [] {
        HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        if (session != nullptr) {
            (void)WinHttpSetTimeouts(session, SCRIPT_TIMEOUT_MS, SCRIPT_TIMEOUT_MS,
                                     SCRIPT_TIMEOUT_MS, SCRIPT_TIMEOUT_MS);
        }
        return session;
    }();
    return SESSION;
}

// The request's URL, and its scheme and host as the lists are matched against them.
struct Target {
    std::wstring url;
    std::string scheme;
    std::string host;
};

std::optional<Target> target_of(const std::string& url) {
    Target target{windows::to_wide(url), {}, {}};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (WinHttpCrackUrl(target.url.c_str(), 0, 0, &parts) == FALSE) {
        return std::nullopt;
    }
    target.scheme = windows::from_wide({parts.lpszScheme, parts.dwSchemeLength});
    target.host = windows::from_wide({parts.lpszHostName, parts.dwHostNameLength});
    return target;
}

// The proxy a proxy list and its bypass list give the request; empty for a direct connection.
std::string from_lists(const GlobalText& proxies, const GlobalText& bypass, const Target& target) {
    if (proxies.empty() || windows_bypass_matches(bypass.utf8(), target.host)) {
        return {};
    }
    return windows_proxy_for_scheme(proxies.utf8(), target.scheme);
}

// The script's answer for the request, or none when it could not be fetched or run.
std::optional<std::string> script_answer(const std::wstring& script, const Target& target) {
    HINTERNET session = script_session();
    if (session == nullptr || unfetched_scripts().contains(script)) {
        return std::nullopt;
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
    // A client without credentials of its own: none are offered to the script's server.
    options.fAutoLogonIfChallenged = FALSE;
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session, target.url.c_str(), &options, &info) == FALSE) {
        // A script that ran and failed may fail for this URL only; one that could not be
        // fetched fails alike for every request.
        if (GetLastError() == ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT) {
            unfetched_scripts().add(script);
        }
        return std::nullopt;
    }
    const GlobalText proxies(info.lpszProxy);
    const GlobalText bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        return std::string();
    }
    return from_lists(proxies, bypass, target);
}

// The script automatic detection finds (DHCP, then DNS), empty when it finds none.
std::wstring detected_script() {
    return detected_memory().get([] {
        LPWSTR found = nullptr;
        const BOOL detected = WinHttpDetectAutoProxyConfigUrl(
            WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A, &found);
        const GlobalText script(found);
        return detected != FALSE ? script.wide() : std::wstring();
    });
}

} // namespace

std::string system_proxy_for(const std::string& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&config) == FALSE) {
        return {};
    }
    const GlobalText configured_script(config.lpszAutoConfigUrl);
    const GlobalText proxies(config.lpszProxy);
    const GlobalText bypass(config.lpszProxyBypass);
    const auto target = target_of(url);
    if (!target) {
        return {};
    }
    // In the order the settings apply: detection, then the script, then the fixed proxy.
    std::vector<std::wstring> scripts;
    if (config.fAutoDetect != FALSE) {
        if (auto detected = detected_script(); !detected.empty()) {
            scripts.push_back(std::move(detected));
        }
    }
    if (!configured_script.empty()) {
        scripts.push_back(configured_script.wide());
    }
    for (const auto& script : scripts) {
        if (auto answer = script_answer(script, *target)) {
            return *answer;
        }
    }
    return from_lists(proxies, bypass, *target);
}

} // namespace tovrel::platform
