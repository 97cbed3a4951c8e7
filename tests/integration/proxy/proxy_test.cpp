// Each request's proxy decided for its own URL by the user's setting, written where the system
// keeps it: the Internet settings in the registry on Windows, the desktop's proxy settings (a
// GSettings key file of the test's own, read by GIO's resolver) on Linux. A configuration script
// served by the test's own server sends one host through a recording proxy and another direct;
// the recording proxy shows which requests reached it (for https, the CONNECT line).
#include "app/launcher_commands.hpp"
#include "call.hpp"
#include "child_program.hpp"
#include "net/server_connection.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "raw_server.hpp"
#include "recording_app.hpp"
#include "test_paths.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <gio/gio.h>
#endif

namespace tovrel {
namespace {

namespace fs = std::filesystem;
using net::api_request;
using net::CANNOT_REACH;
using testing::RawServer;
using testing::ScriptedAnswer;
using testing::TestServer;

// The variables libcurl reads for a proxy: the cases set them themselves.
constexpr const char* PROXY_VARIABLES[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

void set_variable(const char* name, const std::string& value) {
#if defined(_WIN32)
    // An empty value removes the variable.
    _putenv_s(name, value.c_str());
#else
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

// A variable set for one case, and removed again at its end.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        set_variable(name, value);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { set_variable(name_, ""); }

  private:
    const char* name_;
};

#if defined(_WIN32)

constexpr const wchar_t* CONNECTIONS_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* SETTINGS_VALUE = L"DefaultConnectionSettings";

// The flags of the Connections blob, as the Internet settings dialog writes them.
constexpr DWORD DIRECT = 0x1;
constexpr DWORD FIXED_PROXY = 0x2;
constexpr DWORD SCRIPT = 0x4;
constexpr DWORD DETECT = 0x8;

std::optional<std::vector<BYTE>> read_settings() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, CONNECTIONS_KEY, SETTINGS_VALUE, RRF_RT_REG_BINARY, nullptr,
                     nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<BYTE> blob(size);
    if (RegGetValueW(HKEY_CURRENT_USER, CONNECTIONS_KEY, SETTINGS_VALUE, RRF_RT_REG_BINARY, nullptr,
                     blob.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    blob.resize(size);
    return blob;
}

void write_blob(const std::vector<BYTE>& blob) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CONNECTIONS_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto written = RegSetValueExW(key, SETTINGS_VALUE, 0, REG_BINARY, blob.data(),
                                        static_cast<DWORD>(blob.size()));
    RegCloseKey(key);
    ASSERT_EQ(written, ERROR_SUCCESS);
}

void remove_settings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CONNECTIONS_KEY, 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, SETTINGS_VALUE);
        RegCloseKey(key);
    }
}

// The user's Internet settings, written as the settings dialog keeps them (the blob WinHTTP
// reads), and put back as they were at the end of the case.
class ProxySetting {
  public:
    ProxySetting() : before_(read_settings()) {}
    ProxySetting(const ProxySetting&) = delete;
    ProxySetting& operator=(const ProxySetting&) = delete;
    ~ProxySetting() {
        if (before_) {
            write_blob(*before_);
        } else {
            remove_settings();
        }
    }

    void script(const std::string& url) { write(DIRECT | SCRIPT, "", "", url); }
    // The proxy at 127.0.0.1:`port` for every scheme; `exempt` is the bypass list, in the
    // Internet settings' own form.
    void fixed(int port, const std::string& exempt) {
        write(DIRECT | FIXED_PROXY, fmt::format("127.0.0.1:{}", port), exempt, "");
    }

    // The version, a change counter, the flags, then the proxy list, the bypass list and the
    // script's address, each after its length; the dialog ends the blob with fields of its own
    // that WinHTTP does not read, left zero here.
    void write(DWORD flags, const std::string& proxy, const std::string& bypass,
               const std::string& script) {
        std::vector<BYTE> blob;
        auto add_number = [&](DWORD number) {
            for (int shift = 0; shift < 32; shift += 8) {
                blob.push_back(static_cast<BYTE>(number >> shift));
            }
        };
        auto add_text = [&](const std::string& text) {
            add_number(static_cast<DWORD>(text.size()));
            blob.insert(blob.end(), text.begin(), text.end());
        };
        add_number(0x46);
        add_number(++changes_);
        add_number(flags);
        add_text(proxy);
        add_text(bypass);
        add_text(script);
        blob.resize(blob.size() + 32, 0);
        write_blob(blob);
    }

  private:
    std::optional<std::vector<BYTE>> before_;
    DWORD changes_ = 0;
};

#else

// The desktop's proxy settings, in a GSettings key file of the test's own that GNOME's proxy
// resolver (glib-networking) reads; its configuration scripts run in glib-networking's helper
// on the session bus. Set up before anything in the process asks GIO.
class DesktopSession : public ::testing::Environment {
  public:
    void SetUp() override {
        config_ = testing::make_temp_folder("tovrel-proxy-config");
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(config_, ignored);
    }

  private:
    fs::path config_;
};
const auto* const DESKTOP_SESSION = ::testing::AddGlobalTestEnvironment(new DesktopSession);

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;
struct StringListFree {
    void operator()(gchar** list) const { g_strfreev(list); }
};

bool schema_installed(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema != nullptr) {
        g_settings_schema_unref(schema);
    }
    return schema != nullptr;
}

// Written through GSettings from the test's own thread, so the resolver hears of each change
// at once; put back to no proxy at the end of the case.
class ProxySetting {
  public:
    ProxySetting() {
        if (!schema_installed("org.gnome.system.proxy")) {
            ADD_FAILURE() << "the desktop's proxy settings schema is missing "
                             "(gsettings-desktop-schemas, from scripts/install-deps)";
            return;
        }
        proxy_.reset(g_settings_new("org.gnome.system.proxy"));
        http_.reset(g_settings_new("org.gnome.system.proxy.http"));
        https_.reset(g_settings_new("org.gnome.system.proxy.https"));
    }
    ProxySetting(const ProxySetting&) = delete;
    ProxySetting& operator=(const ProxySetting&) = delete;
    ~ProxySetting() {
        if (proxy_) {
            g_settings_set_string(proxy_.get(), "mode", "none");
            g_settings_sync();
        }
    }

    void script(const std::string& url) {
        if (!proxy_) {
            return;
        }
        const char* none[] = {nullptr};
        g_settings_set_strv(proxy_.get(), "ignore-hosts", none);
        g_settings_set_string(proxy_.get(), "autoconfig-url", url.c_str());
        g_settings_set_string(proxy_.get(), "mode", "auto");
        g_settings_sync();
    }
    // The proxy at 127.0.0.1:`port` for http and https; `exempt` is the ignored hosts in the
    // desktop's own form (host names and address ranges such as "127.0.0.0/8"), here separated
    // by ";".
    void fixed(int port, const std::string& exempt) {
        if (!proxy_) {
            return;
        }
        const std::unique_ptr<gchar*, StringListFree> ignored(g_strsplit(exempt.c_str(), ";", -1));
        for (GSettings* scheme : {http_.get(), https_.get()}) {
            g_settings_set_string(scheme, "host", "127.0.0.1");
            g_settings_set_int(scheme, "port", port);
        }
        g_settings_set_strv(proxy_.get(), "ignore-hosts", ignored.get());
        g_settings_set_string(proxy_.get(), "mode", "manual");
        g_settings_sync();
    }

  private:
    Settings proxy_;
    Settings http_;
    Settings https_;
};

#endif

// The port of a server that is gone: nothing listens there.
int closed_port() {
    return RawServer().port();
}

// A script that sends `proxied` through the proxy at `proxy_port` and every other host direct.
std::string script_text(const std::string& proxied, int proxy_port) {
    return fmt::format("function FindProxyForURL(url, host) {{\n"
                       "  if (host == \"{}\") return \"PROXY 127.0.0.1:{}\";\n"
                       "  return \"DIRECT\";\n"
                       "}}\n",
                       proxied, proxy_port);
}

// The request lines (up to the first line end) that reached a recording proxy.
std::vector<std::string> request_lines(const RawServer& proxy) {
    std::vector<std::string> lines;
    for (const auto& request : proxy.requests()) {
        lines.push_back(request.substr(0, request.find("\r\n")));
    }
    return lines;
}

// The line a proxy gets for the shared client's request to `host` on `port`.
std::string proxied_get(const std::string& host, int port) {
    return fmt::format("GET http://{}:{}/api/games HTTP/1.1", host, port);
}

class SystemProxy : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : PROXY_VARIABLES) {
            set_variable(name, "");
        }
        server_.answer("/api/games", ScriptedAnswer{.body = "[]"});
    }

    // Serves a script sending `proxied` through the recording proxy (or the one at
    // `proxy_port`) and makes it the user's setting.
    void use_script(const std::string& proxied, std::optional<int> proxy_port = std::nullopt) {
        server_.answer(
            "/proxy.pac",
            ScriptedAnswer{.body = script_text(proxied, proxy_port.value_or(proxy_.port())),
                           .content_type = "application/x-ns-proxy-autoconfig"});
        setting_.script(server_.url() + "/proxy.pac");
    }

    [[nodiscard]] std::string at(const char* scheme, const char* host) const {
        return fmt::format("{}://{}:{}", scheme, host, server_.port());
    }

    [[nodiscard]] std::vector<std::string> proxied() const { return request_lines(proxy_); }

    // The requests other than the script's that reached the server itself.
    [[nodiscard]] std::vector<std::string> reached_directly() const {
        std::vector<std::string> paths;
        for (const auto& request : server_.requests()) {
            if (request.path != "/proxy.pac") {
                paths.push_back(request.path);
            }
        }
        return paths;
    }

    [[nodiscard]] std::string connect_line(const char* host) const {
        return fmt::format("CONNECT {}:{} HTTP/1.1", host, server_.port());
    }

    TestServer server_;
    RawServer proxy_;
    ProxySetting setting_;
};

#if defined(_WIN32)
#define TOVREL_SKIP_WHERE_NO_SCRIPT_RUNS() static_cast<void>(0)
#else
// GNOME's resolver runs a script in glib-networking's helper, started on the session bus.
#define TOVREL_SKIP_WHERE_NO_SCRIPT_RUNS()                                                         \
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)                                        \
    GTEST_SKIP() << "needs a session bus for the desktop's script runner "                         \
                    "(scripts/run-tests gives one)"
#endif

TEST_F(SystemProxy, AScriptSendsOneHostThroughTheProxyAndAnotherDirect) {
    TOVREL_SKIP_WHERE_NO_SCRIPT_RUNS();
    use_script("localhost");
    // The proxy answers what it is asked itself: "{}" where the server says "[]".
    EXPECT_EQ(api_request(at("http", "127.0.0.1"), "", "/api/games"), Json::array());
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"), Json::object());
    // The recording proxy refuses every tunnel: a proxy failure, whatever its status.
    EXPECT_EQ(api_request(at("https", "localhost"), "", "/api/games"),
              fail(std::string(CANNOT_REACH)));
    EXPECT_EQ(proxied(), (std::vector<std::string>{proxied_get("localhost", server_.port()),
                                                   connect_line("localhost")}));
    EXPECT_EQ(reached_directly(), std::vector<std::string>{"/api/games"});
}

TEST_F(SystemProxy, TheDownloadFollowsTheScriptForItsOwnUrl) {
    TOVREL_SKIP_WHERE_NO_SCRIPT_RUNS();
    use_script("localhost");
    const auto root = testing::make_temp_folder("tovrel-proxy-download");
    Json args{{"server", at("http", "localhost")},
              {"token", "t"},
              {"buildId", 42},
              {"gameName", "Space Game"},
              {"version", "1"},
              {"platform", "windows"},
              {"expectedSha", ""},
              {"expectedSize", 2}};
    auto settled = testing::call_command(app::launcher_command_table(), "download_build", args,
                                         std::make_shared<testing::RecordingAppHandle>(root));
    fs::remove_all(root);
    ASSERT_TRUE(settled);
    EXPECT_EQ(proxied(),
              std::vector<std::string>{fmt::format(
                  "GET http://localhost:{}/api/builds/42/download HTTP/1.1", server_.port())});
    EXPECT_TRUE(reached_directly().empty());
}

TEST_F(SystemProxy, TheUploadToolFollowsTheScriptForItsOwnUrl) {
    TOVREL_SKIP_WHERE_NO_SCRIPT_RUNS();
    use_script("localhost");
    const auto root = testing::make_temp_folder("tovrel-proxy-upload");
    const auto archive = root / "build.zip";
    std::ofstream(archive, std::ios::binary) << "PK";
    auto tool = platform::ChildProcess::spawn(
        {.program = fs::path(TOVREL_BIN_DIR) / testing::executable_name("vantor"),
         .args = {"--file", platform::path_text(archive), "--game", "Moss", "--version", "1",
                  "--platform", "windows", "--channel", "stable", "--server",
                  at("http", "localhost"), "--token", "t"},
         .streams = platform::ChildStreams::capture});
    ASSERT_TRUE(tool) << tool.error();
    (void)tool->read_outputs();
    (void)tool->wait();
    fs::remove_all(root);
    const auto lines = proxied();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with(
        fmt::format("POST http://localhost:{}/api/upload?game=Moss&", server_.port())))
        << lines[0];
    EXPECT_TRUE(reached_directly().empty());
}

TEST_F(SystemProxy, AProxyTheScriptNamesThatIsNotThereCannotBeReached) {
    TOVREL_SKIP_WHERE_NO_SCRIPT_RUNS();
    use_script("localhost", closed_port());
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"),
              fail(std::string(CANNOT_REACH)));
    EXPECT_EQ(api_request(at("http", "127.0.0.1"), "", "/api/games"), Json::array());
    EXPECT_EQ(reached_directly(), std::vector<std::string>{"/api/games"});
}

// The system's fixed proxy, with the hosts it exempts in the system's own form.
struct FixedCase {
    std::string exempt;
    bool localhost_proxied;
    bool address_proxied;
};

#if defined(_WIN32)
// The bypass list as Windows means it: wildcards, address ranges and "<local>" (every name
// without a dot), which libcurl's list would take as literal names.
const FixedCase FIXED_CASES[] = {
    {"127.0.0.*", true, false},        {"127.*", true, false},
    {"<local>", false, true},          {"*host;*.example.com", false, true},
    {".example.com;10.*", true, true}, {"", true, true},
};
#else
// The desktop's ignored hosts: names and address ranges.
const FixedCase FIXED_CASES[] = {
    {"127.0.0.0/8", true, false},
    {"localhost", false, true},
    {"example.com;127.0.0.1", true, false},
    {"", true, true},
};
#endif

TEST_F(SystemProxy, AFixedProxyExemptsTheHostsTheSystemMeans) {
    for (const auto& c : FIXED_CASES) {
        SCOPED_TRACE(c.exempt);
        RawServer proxy;
        setting_.fixed(proxy.port(), c.exempt);
        TestServer server;
        server.answer("/api/games", ScriptedAnswer{.body = "[]"});
        std::vector<std::string> expected;
        for (const auto& [host, proxied] : {std::pair{"localhost", c.localhost_proxied},
                                            std::pair{"127.0.0.1", c.address_proxied}}) {
            const auto url = fmt::format("http://{}:{}", host, server.port());
            EXPECT_EQ(api_request(url, "", "/api/games"), proxied ? Json::object() : Json::array())
                << host;
            if (proxied) {
                expected.push_back(proxied_get(host, server.port()));
            }
        }
        EXPECT_EQ(request_lines(proxy), expected);
    }
}

TEST_F(SystemProxy, AFixedProxyThatIsNotThereCannotBeReached) {
    setting_.fixed(closed_port(), "");
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"),
              fail(std::string(CANNOT_REACH)));
    EXPECT_EQ(api_request(at("https", "localhost"), "", "/api/games"),
              fail(std::string(CANNOT_REACH)));
    EXPECT_TRUE(reached_directly().empty());
}

TEST_F(SystemProxy, TheEnvironmentsProxyWinsAndItsExemptionsHoldForEither) {
    const int gone = closed_port();
    setting_.fixed(proxy_.port(), "");
    {
        // The system's proxy would be reached; the environment's (gone) is taken instead.
        ScopedVariable variable("http_proxy", fmt::format("http://127.0.0.1:{}", gone));
        EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"),
                  fail(std::string(CANNOT_REACH)));
    }
    {
        ScopedVariable variable("no_proxy", "127.0.0.1");
        EXPECT_EQ(api_request(at("http", "127.0.0.1"), "", "/api/games"), Json::array());
        EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"), Json::object());
    }
    EXPECT_EQ(proxied(), std::vector<std::string>{proxied_get("localhost", server_.port())});
    EXPECT_EQ(reached_directly(), std::vector<std::string>{"/api/games"});
}

#if defined(_WIN32)
// What WinHTTP's own clients do when automatic detection finds nothing or the script cannot be
// fetched: the fixed proxy where one is set, else a direct connection.
TEST_F(SystemProxy, WithoutAScriptTheFixedProxyOrADirectConnectionIsUsed) {
    const std::string unfetched = fmt::format("http://127.0.0.1:{}/proxy.pac", closed_port());
    const std::string fixed = fmt::format("127.0.0.1:{}", proxy_.port());
    setting_.write(DIRECT | SCRIPT | FIXED_PROXY, fixed, "", unfetched);
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"), Json::object());
    setting_.write(DIRECT | SCRIPT, "", "", unfetched);
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"), Json::array());
    // Detection finds no script on this network.
    setting_.write(DIRECT | DETECT | FIXED_PROXY, fixed, "", "");
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"), Json::object());
    EXPECT_EQ(proxied(), (std::vector<std::string>{proxied_get("localhost", server_.port()),
                                                   proxied_get("localhost", server_.port())}));
    EXPECT_EQ(reached_directly(), std::vector<std::string>{"/api/games"});
}

TEST_F(SystemProxy, AProxyListNamesOneProxyForEachScheme) {
    setting_.write(DIRECT | FIXED_PROXY, fmt::format("https=127.0.0.1:{}", proxy_.port()), "", "");
    EXPECT_EQ(api_request(at("http", "localhost"), "", "/api/games"), Json::array());
    EXPECT_EQ(api_request(at("https", "localhost"), "", "/api/games"),
              fail(std::string(CANNOT_REACH)));
    EXPECT_EQ(proxied(), std::vector<std::string>{connect_line("localhost")});
}
#endif

} // namespace
} // namespace tovrel
