// The bridge scripts and the checks of one command call.
#include "shell/bridge.hpp"

#include "core/json_text.hpp"
#include "shell/page_origin.hpp"

#include <fmt/format.h>

#include <cctype>

namespace tovrel::shell {
namespace {

// Captures fetch and JSON at document start so a page script that replaces them later cannot
// see the key; the key itself lives only in this closure.
constexpr std::string_view BRIDGE_TEMPLATE = R"JS((function () {
  'use strict';
  if (window.__SHELL__) { return; }
  const KEY = @KEY@;
  const HEADER = @HEADER@;
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();
  let nextId = 1;

  async function invoke(cmd, args) {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const headers = { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' };
    headers[HEADER] = KEY;
    let response;
    let text;
    try {
      response = await nativeFetch('ipc://localhost/' + encodeURIComponent(String(cmd)), {
        method: 'POST',
        headers,
        body: bytes ? args : stringify(args === undefined ? {} : args),
      });
      text = await response.text();
    } catch (error) {
      throw String(error && error.message ? error.message : error);
    }
    let value;
    try { value = parse(text); } catch (_) { value = text; }
    if (response.ok) { return value; }
    throw typeof value === 'string' ? value : stringify(value);
  }

  async function listen(event, handler) {
    const id = nextId++;
    await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: id });
    if (!listeners.has(event)) { listeners.set(event, new Map()); }
    listeners.get(event).set(id, handler);
    return async function unlisten() {
      const handlers = listeners.get(event);
      if (handlers && handlers.delete(id)) {
        await invoke('plugin:event|unlisten', { event, eventId: id });
      }
    };
  }

  function deliver(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) { return; }
    for (const [id, handler] of Array.from(handlers)) {
      try { handler({ event, id, payload }); } catch (error) { console.error(error); }
    }
  }

  Object.defineProperty(window, @DELIVER@, { value: deliver });
  // Configurable until the plugins' scripts have added their members (see the opener's).
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ invoke, listen }),
    enumerable: true,
    configurable: true,
  });
})();
)JS";

constexpr std::string_view OPENER_SCRIPT = R"JS((function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell || shell.opener) { return; }
  const opener = Object.freeze({
    openPath: (path, openWith) => shell.invoke('plugin:opener|open_path', { path, with: openWith }),
    openUrl: (url, openWith) => shell.invoke('plugin:opener|open_url', { url, with: openWith }),
    revealItemInDir: (path) => shell.invoke('plugin:opener|reveal_item_in_dir', { path }),
  });
  // The global object is frozen; the opener hangs beside it under the same name space.
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze(Object.assign({}, shell, { opener })),
    enumerable: true,
  });
})();
)JS";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again and the loop ends. `from` must not be empty, because an empty text is found at
// every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Writes the text as a JSON string, quotes and escapes included, which also serves as a JavaScript
// literal. That is why the placeholders in the template stand without quotes.
std::string js_string(std::string_view text) {
    return write_json(Json(std::string(text)));
}

} // namespace

std::string bridge_script(std::string_view invoke_key) {
    std::string script(BRIDGE_TEMPLATE);
    script = replace_all(std::move(script), "@KEY@", js_string(invoke_key));
    script = replace_all(std::move(script), "@HEADER@", js_string(INVOKE_KEY_HEADER));
    return replace_all(std::move(script), "@DELIVER@", js_string(DELIVER_FUNCTION));
}

std::string opener_script() {
    return std::string(OPENER_SCRIPT);
}

// The origin has to equal PAGE_ORIGIN exactly, and a missing origin is refused like a foreign one.
// An empty expected key refuses every call, so a run without a key cannot be matched by an empty
// header.
[[nodiscard]] Result<void> check_caller(const IpcRequest& request, std::string_view expected_key) {
    if (!request.origin || *request.origin != PAGE_ORIGIN) {
        return fail(fmt::format("calls are accepted only from {}", PAGE_ORIGIN));
    }
    if (expected_key.empty() || !request.invoke_key || *request.invoke_key != expected_key) {
        return fail(std::string("the call does not carry this run's invoke key"));
    }
    return {};
}

[[nodiscard]] Result<CheckedCall> check_call(const IpcRequest& request,
                                             std::string_view expected_key) {
    // Repeated here even when the caller has already run check_caller, so that this function gives
    // the full answer on its own.
    if (auto caller = check_caller(request, expected_key); !caller) {
        return fail(std::move(caller.error()));
    }
    if (request.method != "POST") {
        return fail(fmt::format("commands are called with POST, not {}", request.method));
    }
    std::string_view path = request.path;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    // The page encodes the name with encodeURIComponent, so "/plugin%3Aevent%7Clisten" becomes
    // "plugin:event|listen" here. A bare "/" leaves an empty name and is refused, as is a
    // malformed escape.
    auto command = percent_decode(path);
    if (!command || command->empty()) {
        return fail(std::string("the call names no command"));
    }
    // The arguments start as an empty object, which is what a call with an empty non-binary body
    // keeps.
    CheckedCall call{std::move(*command), Json::object()};
    // Compares the prefix only, so parameters after the type do no harm. A call without a content
    // type is read as JSON.
    const bool bytes =
        request.content_type && request.content_type->starts_with("application/octet-stream");
    // Tested before the empty-body case: an empty binary body stays an empty BytesPayload and does
    // not turn into an empty object.
    if (bytes) {
        call.args = BytesPayload{request.body};
        return call;
    }
    if (request.body.empty()) {
        return call;
    }
    // Read as a server's answer is: one value with nothing but white space after it, nested
    // no deeper than the reader's bound.
    auto args = parse_json_text(request.body);
    if (!args) {
        return fail(fmt::format("the arguments of command {} are not JSON", call.command));
    }
    call.args = std::move(*args);
    return call;
}

// Both arguments are written as JSON, so they are valid JavaScript expressions: event "tick" with
// payload {"n":1} gives window.__SHELL_DELIVER__("tick", {"n":1}); with the quoting done by the
// writer.
std::string event_delivery_script(std::string_view event, const Json& payload) {
    return fmt::format("window.{}({}, {});", DELIVER_FUNCTION, js_string(event),
                       write_json(payload));
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // The unsigned type matters: std::isalnum is undefined for the negative values a plain char
    // can hold for bytes above 127.
    for (unsigned char c : name) {
        if (std::isalnum(c) == 0 && c != '-' && c != '/' && c != ':' && c != '_') {
            return false;
        }
    }
    return true;
}

// The settlement's text is passed on unchanged, so it has to be JSON already, whereas refused
// takes a plain message and quotes it itself.
IpcAnswer answer_from(const Settlement& settlement) {
    return {settlement.ok ? ANSWER_OK : ANSWER_FAILED, settlement.json};
}

IpcAnswer refused(std::string_view message) {
    return {ANSWER_REFUSED, js_string(message)};
}

} // namespace tovrel::shell
