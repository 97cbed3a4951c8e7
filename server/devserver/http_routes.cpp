// Routes: each turns the HTTP request into an ApiRequest, runs its handler and writes the
// Answer. Bodies are read with a cap; builds stream to and from disk, never whole in memory.
#include "http_routes.hpp"

#include "accounts.hpp"
#include "common/crypto.hpp"
#include "friends.hpp"
#include "store.hpp"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include <fmt/format.h>

namespace tovrel::server {
namespace {

// Connects URL patterns to handlers that know nothing of HTTP. For JSON routes, get_route and
// post_route build an ApiRequest, call the handler inside guarded and send the Answer through
// write_answer. Covers and downloads write the response themselves, because they send file bytes,
// and uploads go to disk piece by piece before record_upload is called. install_routes registers
// everything once; the lambdas keep a reference to the State, so it has to outlive the HTTP
// server.
constexpr std::size_t MAX_JSON_BODY = 1 << 20;
constexpr std::size_t MAX_COVER_BODY = 16 << 20;
// 8 GiB. The shift needs the 64-bit literal, as the result does not fit a 32-bit int; the two caps
// above are 1 MiB and 16 MiB.
constexpr std::uint64_t MAX_BUILD_BODY = 8ULL << 30;
constexpr std::size_t DOWNLOAD_CHUNK = 64 * 1024;

// Answers depend on the token and on changing state, so caches are told not to keep them.
// serve_cover sets its own caching and does not come through here when it finds the file.
void write_answer(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(answer.body, answer.content_type.c_str());
}

ApiRequest api_request_of(const httplib::Request& request) {
    ApiRequest api;
    api.token = request.get_header_value("x-token");
    // `params` can hold a key several times, while the map keeps the first one it is given:
    // ?a=1&a=2 leaves a = 1.
    for (const auto& [key, value] : request.params) {
        api.query.emplace(key, value);
    }
    // Match 0 is the whole path, so counting starts at 1 and captures[0] is the first group of the
    // route's pattern.
    for (std::size_t i = 1; i < request.matches.size(); ++i) {
        api.captures.push_back(request.matches[i].str());
    }
    api.body = Json::object();
    return api;
}

// The body up to `cap` bytes, or none when it is longer.
std::optional<std::string> read_capped(const httplib::ContentReader& reader, std::size_t cap) {
    std::string body;
    bool fits = reader([&](const char* data, std::size_t length) {
        // Tested before appending, so the text in memory never grows past the cap. Returning false
        // makes the library stop reading the body.
        if (body.size() + length > cap) {
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (!fits) {
        return std::nullopt;
    }
    return body;
}

// Runs a handler, turning anything it throws into a 500 with a text.
template <class Handler> void guarded(httplib::Response& response, Handler&& handler) {
    try {
        // The handler runs within the try, so something thrown deep inside a state callback still
        // ends as a normal answer.
        write_answer(response, handler());
    } catch (const std::exception& error) {
        write_answer(response, refuse(500, fmt::format("internal error: {}", error.what())));
    }
}

using JsonHandler = std::function<Answer(State&, const ApiRequest&)>;

void get_route(httplib::Server& http, State& state, const std::string& pattern,
               JsonHandler handler) {
    // The handler is copied into the lambda because the parameter is gone by the time requests
    // arrive; the state is only referenced.
    http.Get(pattern,
             [&state, handler](const httplib::Request& request, httplib::Response& response) {
                 guarded(response, [&] { return handler(state, api_request_of(request)); });
             });
}

void post_route(httplib::Server& http, State& state, const std::string& pattern,
                JsonHandler handler) {
    http.Post(pattern,
              [&state, handler](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
                  guarded(response, [&]() -> Answer {
                      auto body = read_capped(reader, MAX_JSON_BODY);
                      if (!body) {
                          return refuse(413, "The request body is too large.");
                      }
                      ApiRequest api = api_request_of(request);
                      // An empty body keeps the empty object from api_request_of, so a route such
                      // as logout can be called without one.
                      if (!body->empty()) {
                          // With exceptions switched off, broken JSON comes back as a discarded
                          // value. It then gets the 400 below; a throw would end in guarded as a
                          // 500.
                          api.body = Json::parse(*body, nullptr, false);
                      }
                      if (api.body.is_discarded() || !api.body.is_object()) {
                          return refuse(400, "The request body must be a JSON object.");
                      }
                      return handler(state, api);
                  });
              });
}

// Decides by the ending alone and is case-sensitive, so "a.PNG" gives null. Null means that the
// file is not served at all.
const char* cover_content_type(const std::string& name) {
    auto ends_with = [&](std::string_view end) { return name.ends_with(end); };
    if (ends_with(".png"))
        return "image/png";
    if (ends_with(".jpg"))
        return "image/jpeg";
    if (ends_with(".webp"))
        return "image/webp";
    if (ends_with(".svg"))
        return "image/svg+xml";
    return nullptr;
}

void serve_cover(State& state, const httplib::Request& request, httplib::Response& response) {
    std::string name = request.matches[1].str();
    const char* type = cover_content_type(name);
    std::ifstream file(state.folder() / "covers" / name, std::ios::binary);
    // The route's pattern allows no slash in the name, so it stays a single entry of the covers
    // folder; the leading-dot test refuses "..", which the pattern would let through.
    if (name.starts_with(".") || type == nullptr || !file) {
        write_answer(response, refuse(404, "There is no such cover."));
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Covers come from developers; they are only ever images, never a page that runs scripts.
    response.set_header("X-Content-Type-Options", "nosniff");
    // An SVG opened directly is a document and may carry scripts. This policy blocks scripts and
    // outside loads but keeps inline styles, which SVG drawings often use.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'unsafe-inline'; sandbox");
    // Browsers may reuse a cover for 300 seconds, so a replaced image under the same name can take
    // five minutes to show.
    response.set_header("Cache-Control", "max-age=300");
    response.set_content(std::move(bytes), type);
}

void serve_download(State& state, const httplib::Request& request, httplib::Response& response) {
    auto path = build_file(state, api_request_of(request));
    if (!path) {
        write_answer(response, path.error());
        return;
    }
    std::error_code error;
    auto size = std::filesystem::file_size(*path, error);
    auto file = std::make_shared<std::ifstream>(*path, std::ios::binary);
    // Both problems are checked before the content provider is set, while an error answer can
    // still be sent in place of the archive.
    if (error || !*file) {
        write_answer(response, refuse(500, "The build's archive is missing on the server."));
        return;
    }
    // The library calls the provider after this function has returned, so the lambda shares
    // ownership of the open file. It has to be a shared pointer, since the provider is stored as a
    // copyable std::function.
    response.set_content_provider(
        size, "application/zip",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Sends one chunk per call; the library asks again from the new offset. An archive of
            // 150000 bytes goes out as 65536, 65536 and 18928 bytes.
            std::vector<char> buffer(std::min(length, DOWNLOAD_CHUNK));
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            auto count = file->gcount();
            // Nothing could be read although bytes are still owed, for instance because the file
            // became shorter. Returning false breaks off the transfer instead of asking for the
            // same offset forever.
            if (count <= 0) {
                return false;
            }
            return sink.write(buffer.data(), static_cast<std::size_t>(count));
        });
}

// Streams the upload's body into a part file beside the builds, digesting it on the way.
Answer receive_upload(State& state, const httplib::Request& request,
                      const httplib::ContentReader& reader) {
    ApiRequest api = api_request_of(request);
    // Runs before the body is read, so a refused upload costs no disk space. Anything but exactly
    // 200 is passed on as the answer.
    if (auto checked = check_upload(state, api); checked.status != 200) {
        return checked;
    }
    auto builds = state.folder() / "builds";
    std::error_code error;
    std::filesystem::create_directories(builds, error);
    // The random part keeps uploads that run at the same time from writing to the same file.
    auto part = builds / ("upload-" + random_hex(8) + ".part");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(part.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) {
        return refuse(500, "The server cannot store uploads.");
    }
    Sha256 digest;
    std::uint64_t size = 0;
    bool written = true;
    bool complete = reader([&](const char* data, std::size_t length) {
        // Counted before the test, so an oversized upload leaves `size` above the cap, and the
        // code below can tell why reading stopped.
        size += length;
        if (size > MAX_BUILD_BODY) {
            return false;
        }
        digest.update(data, length);
        // A short write is remembered apart from `complete`, because both end the reading but
        // deserve different answers.
        written = std::fwrite(data, 1, length, file.get()) == length;
        return written;
    });
    // fflush has to come first: fsync only covers what has already left the stdio buffer. A full
    // disk may show up only at this point.
    bool synced = std::fflush(file.get()) == 0 && ::fsync(fileno(file.get())) == 0;
    // Closes the file before it is removed or handed to record_upload; the descriptor is needed up
    // to the line above.
    file.reset();
    if (!complete || !written || !synced) {
        std::filesystem::remove(part, error);
        // Size is tested first because going over the cap also makes `complete` false. After that,
        // 400 means the sender broke off and 500 means that this server could not store the data.
        if (size > MAX_BUILD_BODY) {
            return refuse(413, "The build is too large.");
        }
        return refuse(written && synced ? 400 : 500, "The upload did not arrive whole.");
    }
    // The cast cannot overflow, as `size` is at most 8 GiB here. The digest covers the same bytes
    // that were written, so the file need not be read again.
    return record_upload(state, api, part, static_cast<std::int64_t>(size), digest.hex());
}

std::string download_page_html(const std::string& address) {
    // The text is a format string, so the braces of the CSS are doubled, and the single {}
    // receives the address.
    return fmt::format(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tovrel development server</title>
<style>body{{font:16px/1.5 sans-serif;max-width:40em;margin:3em auto;padding:0 1em}}
code{{background:#eee;padding:0 .3em}}</style></head>
<body><h1>Tovrel development server</h1>
<p>This is a game server for the Tovrel launcher, running on this PC.</p>
<p>Build the launcher from its source with <code>make build</code> and start it; under
Advanced, set the server to <code>{}</code> and sign in with the account you were given.</p>
</body></html>
)",
                       address);
}

} // namespace

void install_routes(httplib::Server& http, State& state, const std::string& download_page) {
    // A last resort for what the routes' own handlers do not catch, such as a thrown value that is
    // not a std::exception.
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            write_answer(response, refuse(500, "internal error"));
        });
    // The library also calls this for refusals that handlers have written. Only an empty body is
    // filled in, so their reasons reach the user unchanged.
    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            write_answer(response, refuse(response.status, response.status == 404
                                                               ? "There is nothing here."
                                                               : "The request was refused."));
        }
    });

    http.Get("/", [download_page](const httplib::Request&, httplib::Response& response) {
        response.set_content(download_page_html(download_page), "text/html; charset=utf-8");
    });
    get_route(http, state, "/api/version",
              [download_page](State&, const ApiRequest&) { return version_answer(download_page); });

    post_route(http, state, "/api/login", login);
    post_route(http, state, "/api/logout", logout);
    post_route(http, state, "/api/password", change_password);

    // A pattern has to match the whole path, so "/api/games" does not swallow
    // "/api/games/5/price". GET and POST are registered apart, which lets one path serve both.
    get_route(http, state, "/api/games", catalog);
    get_route(http, state, "/api/library", library);
    post_route(http, state, "/api/library", add_to_library);
    get_route(http, state, "/api/profile", profile);
    post_route(http, state, "/api/profile", update_profile);
    get_route(http, state, "/api/profile/activity", activity);
    post_route(http, state, "/api/activity", report_activity);
    post_route(http, state, "/api/playtime", report_playtime);
    post_route(http, state, "/api/ticket", ticket);

    post_route(http, state, "/api/presence", presence);
    // One handler serves the three paths and is told which by the captured word. These are the
    // words friend_action compares, where "remove" is the case left over.
    for (const char* what : {"add", "accept", "remove"}) {
        post_route(http, state, fmt::format("/api/friends/{}", what),
                   [what = std::string(what)](State& s, const ApiRequest& r) {
                       return friend_action(s, r, what);
                   });
    }
    get_route(http, state, "/api/friends/([^/]+)/profile", friend_profile);

    get_route(http, state, "/api/users", list_users);
    post_route(http, state, "/api/users", create_user);
    // A path with letters in place of the id matches no route and ends in the error handler's 404.
    post_route(http, state, "/api/users/(-?[0-9]+)/remove", remove_user);
    post_route(http, state, "/api/users/(-?[0-9]+)/password", reset_password);
    post_route(http, state, "/api/games/(-?[0-9]+)/price", set_price);
    // Not a post_route, because the body is the raw image: it would fail the JSON check, and it
    // needs the larger cap and the Content-Type header.
    http.Post("/api/games/(-?[0-9]+)/cover",
              [&state](const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& reader) {
                  guarded(response, [&]() -> Answer {
                      auto body = read_capped(reader, MAX_COVER_BODY);
                      if (!body) {
                          return refuse(413, "A cover has at most 16 MiB.");
                      }
                      return set_cover(state, api_request_of(request),
                                       request.get_header_value("Content-Type"), *body);
                  });
              });

    // guarded expects an Answer to write, but a download leaves a content provider in the
    // response, so the exceptions are caught here.
    http.Get("/api/builds/(-?[0-9]+)/download",
             [&state](const httplib::Request& request, httplib::Response& response) {
                 try {
                     serve_download(state, request, response);
                 } catch (const std::exception& error) {
                     write_answer(response, refuse(500, error.what()));
                 }
             });
    // The reader is passed on untouched, so receive_upload can check the request before taking in
    // the body, and apply its own cap.
    http.Post("/api/upload", [&state](const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader& reader) {
        guarded(response, [&] { return receive_upload(state, request, reader); });
    });
    http.Get("/covers/([A-Za-z0-9._-]+)",
             [&state](const httplib::Request& request, httplib::Response& response) {
                 try {
                     serve_cover(state, request, response);
                 } catch (const std::exception& error) {
                     write_answer(response, refuse(500, error.what()));
                 }
             });
}

} // namespace tovrel::server
