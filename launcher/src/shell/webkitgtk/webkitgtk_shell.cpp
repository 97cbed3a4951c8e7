// The shell on GTK 3 and WebKitGTK: the window and its web view, the page served from the
// tovrel: scheme, command calls received on the ipc: scheme, events evaluated into the page,
// and WebDriver automation when the environment asks for it.
#include "build_config.hpp"
#include "core/boundary.hpp"
#include "platform/data_dirs.hpp"
#include "platform/opener.hpp"
#include "shell/bridge.hpp"
#include "shell/builtin_commands.hpp"
#include "shell/page_origin.hpp"
#include "shell/shell.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace tovrel::shell {
namespace gtk {
namespace {

// Runs the shell as a GTK program around one heap-allocated ShellState, which the signal handlers,
// scheme callbacks and application handle all reach by raw pointer. ShellBuilder::build fills it
// and registers the page and command schemes; run then creates the window from the event loop and
// calls the setup step. Page requests are answered on the spot. A command request passes the
// caller checks, after which built-ins answer directly and other commands go to the dispatch with
// a PendingCall that may be settled from another thread. Work on the web view is brought back to
// the main thread by on_main_thread.
constexpr std::string_view AUTOMATION_VARIABLE = "TOVREL_AUTOMATION";

// Its address must not change once build has handed it to callbacks. Moving the unique_ptr that
// owns it into the application leaves the object where it is.
struct ShellState {
    ApplicationContext context;
    std::string invoke_key;
    std::vector<std::string> scripts;
    SetupStep setup;
    CommandDispatch dispatch;
    ShellFacts facts;
    // Has to be set before the window is created, because the web view takes it as a property at
    // construction.
    bool automation = false;
    GObjectPtr<WebKitWebContext> web_context;
    // Main thread only.
    bool window_created = false;
    // Window and view are not owned here. Both are null until create_window has set them and again
    // after the window's destroy signal.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    AppHandlePtr handle;
    int exit_code = 0;
};

// Runs `job` on the main thread (at once when called there) and frees it afterwards.
template <class Job> void on_main_thread(Job job) {
    // GLib takes a plain function and a data pointer, so the job travels as a heap copy. The
    // destroy function at the end deletes it whether the job ran at once or from the loop.
    auto* boxed = new Job(std::move(job));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            contain("main-thread job", *static_cast<Job*>(data));
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<Job*>(data); });
}

// The handle commands and the setup step receive. emit may be called from any thread, because it
// only builds text there and leaves the web view to the main thread.
class GtkAppHandle final : public AppHandle {
  public:
    explicit GtkAppHandle(ShellState* state) : state_(state) {}

    void emit(std::string_view event, const Json& payload) override {
        // The script is built before the hand-over, so the job owns its text and the caller's
        // event and payload may go away as soon as emit returns.
        on_main_thread([state = state_, script = event_delivery_script(event, payload)] {
            // Looked at when the job runs, not when emit was called: an event still queued when
            // the window closes is dropped.
            if (state->view != nullptr) {
                // The length -1 means the text ends at its NUL. No callback is given, so the
                // outcome of the evaluation is not reported back.
                webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
            }
        });
    }

    [[nodiscard]] std::optional<std::filesystem::path> app_data_dir() const override {
        return platform::app_data_dir(build::APP_ID);
    }

    Result<void> open_url(std::string_view url) override {
        return platform::open_with_default_handler(url);
    }

  private:
    ShellState* state_; // lives as long as the process
};

// g_bytes_new copies the data, so the caller's buffer need not outlive the stream. The stream
// holds its own reference to the bytes, and the caller owns the returned stream.
GInputStream* stream_of(const void* data, std::size_t size) {
    GBytes* bytes = g_bytes_new(data, size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

// Sends one finished answer. The request must not have been finished before, and the answer's body
// must be JSON text, since that is the content type set here.
void finish_ipc(WebKitURISchemeRequest* request, const IpcAnswer& answer) {
    auto stream = adopt(stream_of(answer.body.data(), answer.body.size()));
    auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    // The response takes over these headers in webkit_uri_scheme_response_set_http_headers, so
    // they are not freed here.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page and the ipc: scheme are different origins, so without this header the page's script
    // could not read the answer.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(PAGE_ORIGIN).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A launcher command's call in flight: settled once, from any thread, finished on the main one.
class PendingCall {
  public:
    // Takes a reference of its own, because the request has to outlive the scheme callback while
    // the command is still working.
    explicit PendingCall(WebKitURISchemeRequest* request)
        : request_(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))) {}
    // Copies are ruled out because each one would release the same reference.
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    // Covers a call that was never settled: the reference is given back on the main thread. After
    // settle the flag is already true and the queued job does the release instead.
    ~PendingCall() {
        if (!settled_.exchange(true)) {
            on_main_thread([request = request_] { g_object_unref(request); });
        }
    }

    void settle(const Settlement& settlement) {
        // The exchange sets the flag and reads its old value in one step. If two threads settle
        // together, one sees false and answers, the other sees true and returns.
        if (settled_.exchange(true)) {
            return;
        }
        // Captures the request and the answer by value, not `this`, so the PendingCall may be
        // destroyed before the main thread gets to the job.
        on_main_thread([request = request_, answer = answer_from(settlement)] {
            finish_ipc(request, answer);
            g_object_unref(request);
        });
    }

  private:
    WebKitURISchemeRequest* request_;
    std::atomic<bool> settled_{false};
};

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    // The returned stream belongs to the caller and is null for a request without a body, which
    // then reads as empty text.
    auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) {
        return body;
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        // One read gives at most 4096 bytes, so a 10000-byte body needs at least three rounds. The
        // read is synchronous and holds up the calling thread.
        gssize got =
            g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr, nullptr);
        if (got <= 0) {
            break;
        }
        body.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return body;
}

// Keeps a missing header apart from an empty one, which check_caller relies on. The value is
// copied, so it does not depend on the headers' lifetime.
std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    if (headers == nullptr) {
        return std::nullopt;
    }
    const char* value = soup_message_headers_get_one(headers, name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// The invoke key's header is not one a page may send across origins unasked, so the engine first
// asks with OPTIONS. The POST follows only if the answer names the origin, the method and both
// headers.
void answer_preflight(WebKitURISchemeRequest* request, bool from_page) {
    auto stream = adopt(stream_of("", 0));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), 204, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Any other origin gets the same 204 without the permission headers, and the engine then holds
    // back its POST.
    if (from_page) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                    std::string(PAGE_ORIGIN).c_str());
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                                    fmt::format("Content-Type, {}", INVOKE_KEY_HEADER).c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One call from the page. `answered` is set just before the request is finished, so that the
// boundary around this knows whether it still owes the page an answer.
void serve_ipc_request(WebKitURISchemeRequest* request, ShellState* state, bool& answered) {
    auto finish = [request, &answered](const IpcAnswer& answer) {
        answered = true;
        finish_ipc(request, answer);
    };
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A missing method counts as GET, which check_call refuses because it accepts only POST.
    const std::string method_text = method != nullptr ? method : "GET";
    // Must come before check_caller: a preflight carries the names of the headers to be sent but
    // not the invoke key itself, so the check would refuse it.
    if (method_text == "OPTIONS") {
        answered = true;
        // An absent origin compares unequal to the page's, so it counts as not from the page.
        answer_preflight(request, header(headers, "Origin") == std::string(PAGE_ORIGIN));
        return;
    }
    const std::string key_header(INVOKE_KEY_HEADER);
    IpcRequest ipc{method_text,
                   webkit_uri_scheme_request_get_path(request) != nullptr
                       ? webkit_uri_scheme_request_get_path(request)
                       : "",
                   header(headers, "Origin"),
                   header(headers, key_header.c_str()),
                   header(headers, "Content-Type"),
                   {}};
    if (auto caller = check_caller(ipc, state->invoke_key); !caller) {
        finish(refused(caller.error()));
        return;
    }
    // The body is read only for a call that passed the origin and key checks.
    ipc.body = read_body(request);
    // Now that the body is there, the whole request is checked, and the command name and arguments
    // are taken from it.
    auto call = check_call(ipc, state->invoke_key);
    if (!call) {
        finish(refused(call.error()));
        return;
    }
    // Built-ins are checked against the access table here and finish within this callback, so they
    // need no PendingCall.
    if (is_builtin_command(call->command)) {
        const CallSource source{state->facts.window_label, state->facts.window_label, true};
        if (auto allowed = check_access(*state->context.access, call->command, source); !allowed) {
            finish(refused(allowed.error()));
            return;
        }
        auto result = run_builtin(call->command, call->args, state->facts,
                                  [state](std::string_view event, const Json& payload) {
                                      state->handle->emit(event, payload);
                                  });
        // The error is plain text and is encoded as a JSON string, the form in which the bridge
        // script throws it to the page's caller.
        finish(result ? IpcAnswer{ANSWER_OK, result->text()}
                      : IpcAnswer{ANSWER_FAILED, write_json(Json(result.error()))});
        return;
    }
    // Shared between this function and the command's callback, as either may settle it. The
    // reference to the request is kept until the last of them is gone or an answer is sent.
    auto pending = std::make_shared<PendingCall>(request);
    answered = true; // from here on the pending call answers, exactly once
    try {
        const std::string name = call->command;
        CommandCall command{
            call->command, std::move(call->args), state->handle,
            [pending](const Settlement& settlement) { pending->settle(settlement); }};
        // A missing dispatch and one that returns false both mean an unknown command. The name was
        // copied beforehand for this message.
        if (!state->dispatch || !state->dispatch(std::move(command))) {
            pending->settle(failed_settlement(command_not_found(name)));
        }
    } catch (...) {
        // If the command settled before the exception was thrown, this second settle has no
        // effect.
        pending->settle(failed_settlement(internal_error_text()));
    }
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    // Declared outside the try block so that the handler can see how far the request got.
    bool answered = false;
    // WebKit calls this through a C function pointer, and an exception must not travel through its
    // frames.
    try {
        serve_ipc_request(request, static_cast<ShellState*>(data), answered);
    } catch (...) {
        const std::string text = internal_error_text();
        contain("ipc request", [&] {
            // A request may be finished only once, so the error answer is sent only when no other
            // answer has been started.
            if (!answered) {
                finish_ipc(request, IpcAnswer{ANSWER_FAILED, write_json(Json(text))});
            }
        });
    }
}

void serve_page_request(WebKitURISchemeRequest* request, ShellState* state, bool& answered) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<PageAnswer> answer;
    // The scheme handler also receives tovrel: addresses with another host; these count as not
    // found.
    if (uri != nullptr && stays_on_page_origin(uri)) {
        answer = answer_page_request(state->context.assets,
                                     request_asset_path(path != nullptr ? path : "/"));
    }
    // Reached for a foreign host, or when even the fallback document cannot be read.
    if (!answer) {
        GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file for %s",
                                    uri != nullptr ? uri : "(none)"));
        answered = true;
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // stream_of copies the body, so the answer may be destroyed when this function returns
    // although WebKit reads the stream later.
    auto stream = adopt(stream_of(answer->body.data(), answer->body.size()));
    auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer->body.size())));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The policy was made for the asset actually served, so it has to travel with this very
    // response for the document's script digests to match.
    soup_message_headers_append(headers, "Content-Security-Policy", answer->policy.c_str());
    soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    answered = true;
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    bool answered = false;
    try {
        serve_page_request(request, static_cast<ShellState*>(data), answered);
    } catch (...) {
        const std::string text = internal_error_text();
        contain("page request", [&] {
            if (!answered) {
                // The text goes through "%s" so that a percent sign in it is not taken for a
                // format directive.
                GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", text.c_str()));
                webkit_uri_scheme_request_finish_error(request, error.get());
            }
        });
    }
}

// Whether a navigation leaves the page's origin; one that cannot be judged counts as leaving.
bool navigation_leaves_page(WebKitPolicyDecision* decision) noexcept {
    try {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* target = webkit_navigation_action_get_request(action);
        const char* uri = target != nullptr ? webkit_uri_request_get_uri(target) : nullptr;
        // A navigation without a request or address cannot be compared with the origin, so it
        // counts as leaving.
        return uri == nullptr || !stays_on_page_origin(uri);
    } catch (...) {
        return true;
    }
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
    // New windows are refused whatever their address, even one on the page's own origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigation_leaves_page(decision)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // TRUE tells WebKit that the decision has been made; FALSE leaves it to the default handling,
    // which covers navigation within the page and response decisions.
    return FALSE;
}

GtkWidget* on_create_view(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                          gpointer /*data*/) {
    return nullptr; // the page gets no second window
}

[[nodiscard]] Result<void> create_window(ShellState& state);

// The driver may ask for the view before the loop's first idle turn has made the window.
[[nodiscard]] Result<void> ensure_window(ShellState& state) {
    if (state.window_created) {
        return {};
    }
    // Set before creation starts, so a second call, even one made during creation, does not build
    // another window. It stays set after a failure, so a caller has to treat a failure as final;
    // both callers end the process.
    state.window_created = true;
    try {
        return create_window(state);
    } catch (...) {
        return fail(internal_error_text());
    }
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    // Either this handler or the idle step in run comes first; ensure_window makes the window for
    // whichever it is and the other finds it ready.
    if (auto created = ensure_window(*state); !created) {
        std::fprintf(stderr, "the WebKitGTK shell failed to set up the application: %s\n",
                     created.error().c_str());
        // Ends the process at once, without running destructors or exit handlers.
        std::_Exit(1);
    }
    return state->view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Tovrel");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session object first appears with this signal, so the handler that supplies the view is
    // connected here and not in build.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

void set_png_icon(GtkWindow* window, platform::PngBytes png) {
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) {
        return;
    }
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    // The loader is closed even after a failed write, because it must be closed before its last
    // reference goes. Closing also completes the decoding.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (written && closed) {
        // The pixbuf belongs to the loader and is not released here; the window takes its own
        // reference. When decoding fails the window simply keeps no icon of ours.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
            gtk_window_set_icon(window, icon);
        }
    }
}

// The Linux platform hands the embedded PNG; read-back pixels are the Windows build's form.
void set_window_icon(GtkWindow* window, const platform::WindowIcon& icon) {
    if (const auto* png = std::get_if<platform::PngBytes>(&icon)) {
        set_png_icon(window, *png);
    }
}

[[nodiscard]] Result<void> create_window(ShellState& state) {
    const WindowSettings& settings = state.context.window;
    auto content = adopt(webkit_user_content_manager_new());
    // Limits the scripts to documents of the page's origin, so the invoke key in the bridge script
    // is not placed in any other document. The list must end with a null pointer.
    const std::string allowed = std::string(PAGE_ORIGIN) + "/*";
    const std::array<const gchar*, 2> allow_list = {allowed.c_str(), nullptr};
    // Added in the list's order, which puts the bridge script ahead of the opener's. They go into
    // the top frame only, so frames inside the page get no bridge.
    for (const std::string& source : state.scripts) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    // These three properties can only be given at construction, so the view is made with
    // g_object_new and cannot be adjusted afterwards.
    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context.get(), "user-content-manager",
        content.get(), "is-controlled-by-automation", state.automation ? TRUE : FALSE, nullptr));
    if (view == nullptr) {
        return fail(std::string("the web view could not be created"));
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) {
        return fail(std::string("the window could not be created"));
    }
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable ? TRUE : FALSE);
    // The web view's own minimum is the window's inner minimum; GTK hands it on to the window
    // manager as the window's minimum size.
    gtk_widget_set_size_request(view, settings.min_width, settings.min_height);
    if (state.context.default_window_icon) {
        set_window_icon(GTK_WINDOW(window), *state.context.default_window_icon);
    }
    // The window takes over the view's floating reference, so the view is destroyed together with
    // the window and needs no owner here.
    gtk_container_add(GTK_CONTAINER(window), view);

    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* shell = static_cast<ShellState*>(data);
                         // Cleared before the loop is told to quit, so that emit jobs still to run
                         // find no view.
                         shell->view = nullptr;
                         shell->window = nullptr;
                         gtk_main_quit();
                     }),
                     &state);
    // Raised when the page closes itself. Destroying the window runs the destroy handler above,
    // which ends the loop.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto* shell = static_cast<ShellState*>(data);
                         if (shell->window != nullptr) {
                             gtk_widget_destroy(shell->window);
                         }
                     }),
                     &state);
    // Connected before the first load, so that load is judged as well; it passes because its
    // address lies on the page's origin.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(view, "create", G_CALLBACK(on_create_view), &state);

    state.window = window;
    state.view = WEBKIT_WEB_VIEW(view);
    const std::string start = std::string(PAGE_ORIGIN) + "/" + settings.page;
    webkit_web_view_load_uri(state.view, start.c_str());
    gtk_widget_show_all(window);
    return {};
}

GObjectPtr<WebKitWebsiteDataManager> data_manager(std::string_view identifier) {
    auto data_dir = platform::app_data_dir(identifier);
    const char* cache_root = g_get_user_cache_dir();
    // Without a data or cache directory the web view keeps its data in memory only, so nothing
    // survives the run.
    if (!data_dir || cache_root == nullptr) {
        return adopt(webkit_website_data_manager_new_ephemeral());
    }
    const std::string data = (*data_dir / "webview").string();
    const std::string cache = (std::filesystem::path(cache_root) / identifier / "webview").string();
    // The directories can only be set at construction. GObject copies both strings, so the local
    // texts may go afterwards.
    return adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
}

// Owns the ShellState that the callbacks point into, so it has to stay alive while the loop runs.
class WebKitGtkApplication final : public ShellApplication {
  public:
    explicit WebKitGtkApplication(std::unique_ptr<ShellState> state) : state_(std::move(state)) {}

    int run() override {
        // The step is queued now and runs once gtk_main is turning, so window creation and setup
        // both happen inside the loop.
        g_idle_add(
            +[](gpointer data) -> gboolean {
                auto* state = static_cast<ShellState*>(data);
                if (auto created = ensure_window(*state); !created) {
                    std::fprintf(stderr,
                                 "the WebKitGTK shell failed to set up the application: %s\n",
                                 created.error().c_str());
                    std::_Exit(1);
                }
                // Runs after the window exists, so an event emitted by the setup step finds a
                // view. An empty step is skipped.
                if (state->setup) {
                    contain("setup step", [state] { state->setup(state->handle); });
                }
                return G_SOURCE_REMOVE;
            },
            state_.get());
        // Returns once the window's destroy handler has called gtk_main_quit.
        gtk_main();
        return state_->exit_code;
    }

  private:
    std::unique_ptr<ShellState> state_;
};

} // namespace
} // namespace gtk

[[nodiscard]] Result<std::unique_ptr<ShellApplication>>
ShellBuilder::build(ApplicationContext context) {
    // Set before GTK starts, because GTK uses the program name to identify the program's windows,
    // and before the context is moved from below.
    g_set_prgname(context.executable_name.c_str());
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return fail(std::string("GTK could not open a display"));
    }
    // The builder's key, scripts and callbacks are copied, while the context is moved. From here
    // on the context must be read through the state, as `app` does.
    auto state = std::make_unique<gtk::ShellState>(gtk::ShellState{
        .context = std::move(context),
        .invoke_key = invoke_key_,
        .scripts = scripts_,
        .setup = setup_,
        .dispatch = dispatch_,
        .facts = {},
        .automation = false,
        .web_context = {},
        .window_created = false,
        .window = nullptr,
        .view = nullptr,
        .handle = {},
        .exit_code = 0,
    });
    const ApplicationContext& app = state->context;
    state->facts = ShellFacts{app.package.name, app.package.version_text, app.identifier,
                              fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(),
                                          webkit_get_minor_version(), webkit_get_micro_version()),
                              app.window.label};
    const char* automation = std::getenv(std::string(gtk::AUTOMATION_VARIABLE).c_str());
    // Only the exact value "1" turns automation on; "true", an empty value or an unset variable
    // leave it off.
    state->automation = automation != nullptr && std::string_view(automation) == "1";
    // The handle points back to the state without owning it, so the two do not keep each other
    // alive.
    state->handle = std::make_shared<gtk::GtkAppHandle>(state.get());

    auto manager = gtk::data_manager(app.identifier);
    // The web context takes its own reference to the manager, which lets the local one be released
    // at the end of this function.
    state->web_context =
        gtk::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* web = state->web_context.get();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    // Secure makes the page count as a secure context, and CORS-enabled lets a page on one scheme
    // send requests to the other, which every command call does.
    for (std::string_view scheme : {PAGE_SCHEME, IPC_SCHEME}) {
        const std::string name(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    // Both handlers are registered before any view exists, so the first page load already finds
    // them. They receive the raw state pointer, which stays valid when the unique_ptr is moved
    // below.
    webkit_web_context_register_uri_scheme(web, std::string(PAGE_SCHEME).c_str(),
                                           gtk::on_page_request, state.get(), nullptr);
    webkit_web_context_register_uri_scheme(web, std::string(IPC_SCHEME).c_str(),
                                           gtk::on_ipc_request, state.get(), nullptr);
    if (state->automation) {
        webkit_web_context_set_automation_allowed(web, TRUE);
        g_signal_connect(web, "automation-started", G_CALLBACK(gtk::on_automation_started),
                         state.get());
    }
    state->context.assets.open_assets();
    return std::unique_ptr<ShellApplication>(
        std::make_unique<gtk::WebKitGtkApplication>(std::move(state)));
}

} // namespace tovrel::shell
