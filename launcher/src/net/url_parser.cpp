// The URL Standard's basic URL parser (without a state override): the state machine that turns
// an input text, and optionally a base URL, into a URL record.
#include "net/url.hpp"
#include "net/url_internal.hpp"

#include <fmt/format.h>

namespace tovrel::net {
namespace {

using namespace url_detail;

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

bool is_windows_drive_letter(std::u32string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == U':' || text[1] == U'|');
}

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
           (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// A string starts with a Windows drive letter if its length is greater than or equal to 2, its
// first two code points are a Windows drive letter, and its length is 2 or its third code point
// is U+002F (/), U+005C (\), U+003F (?), or U+0023 (#).
bool starts_with_windows_drive_letter(std::u32string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
        return false;
    if (text.size() == 2)
        return true;
    const char32_t third = text[2];
    return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(text[i])) !=
            static_cast<unsigned char>(lower[i]))
            return false;
    }
    return true;
}

bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
           equals_ignoring_ascii_case(segment, "%2e.") ||
           equals_ignoring_ascii_case(segment, "%2e%2e");
}

// To shorten a url's path.
void shorten_path(Url& url) {
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
    //    letter, then return.
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path[0]))
        return;
    // 4. Remove path's last item, if any.
    if (!url.path.empty())
        url.path.pop_back();
}

std::string ascii_text(std::u32string_view code_points) {
    std::string text;
    text.reserve(code_points.size());
    for (const char32_t c : code_points)
        text.push_back(static_cast<char>(c));
    return text;
}

class BasicUrlParser {
  public:
    BasicUrlParser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

    Result<Url> run();

  private:
    [[nodiscard]] char32_t c() const {
        return pointer_ < input_.size() ? input_[pointer_] : END_OF_INPUT;
    }
    // The code point substring after the pointer.
    [[nodiscard]] std::u32string_view remaining() const {
        return pointer_ + 1 < input_.size() ? std::u32string_view(input_).substr(pointer_ + 1)
                                            : std::u32string_view();
    }
    [[nodiscard]] bool remaining_starts_with(char32_t code_point) const {
        const auto rest = remaining();
        return !rest.empty() && rest.front() == code_point;
    }
    [[nodiscard]] bool special() const { return is_special_scheme(url_.scheme); }
    // Steps of the state machine: each returns an error text to stop with, or nothing.
    std::optional<std::string> step();

    std::u32string input_;
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    std::u32string buffer_;
    std::string path_buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    std::size_t pointer_ = 0;
    // "Start over" and "decrease pointer by 1", which the loop's increase would undo.
    bool restart_ = false;
    bool stay_ = false;
};

[[nodiscard]] Result<Url> BasicUrlParser::run() {
    // 8. Keep running the following state machine by switching on state. If after a run pointer
    //    points to the EOF code point, go to the next step. Otherwise, increase pointer by 1 and
    //    continue with the state machine.
    while (true) {
        if (auto error = step())
            return fail(*error);
        if (restart_) {
            restart_ = false;
            pointer_ = 0;
            continue;
        }
        if (stay_) {
            // "Decrease pointer by 1" followed by the loop's increase: the same code point again.
            stay_ = false;
            continue;
        }
        if (pointer_ >= input_.size())
            break;
        ++pointer_;
    }
    // 9. Return url.
    return url_;
}

std::optional<std::string> BasicUrlParser::step() {
    const char32_t c = this->c();
    switch (state_) {
    case State::scheme_start:
        // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme
        //    state.
        if (is_ascii_alpha(c)) {
            buffer_.push_back(ascii_lower(c));
            state_ = State::scheme;
        } else {
            // 2. Otherwise, if state override is not given, set state to no scheme state and
            //    decrease pointer by 1.
            state_ = State::no_scheme;
            stay_ = true;
        }
        return std::nullopt;

    case State::scheme:
        // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
        //    lowercased, to buffer.
        if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
            buffer_.push_back(ascii_lower(c));
            return std::nullopt;
        }
        // 2. Otherwise, if c is U+003A (:), then:
        if (c == U':') {
            // 2. Set url's scheme to buffer.
            url_.scheme = ascii_text(buffer_);
            // 5. Set buffer to the empty string.
            buffer_.clear();
            if (url_.scheme == "file") {
                // 6. If url's scheme is "file", then: if remaining does not start with "//",
                //    special-scheme-missing-following-solidus validation error; set state to
                //    file state.
                state_ = State::file;
            } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
                // 7. Otherwise, if url is special, base is non-null, and base's scheme is url's
                //    scheme: set state to special relative or authority state.
                state_ = State::special_relative_or_authority;
            } else if (special()) {
                // 8. Otherwise, if url is special, set state to special authority slashes
                //    state.
                state_ = State::special_authority_slashes;
            } else if (remaining_starts_with(U'/')) {
                // 9. Otherwise, if remaining starts with an U+002F (/), set state to path or
                //    authority state and increase pointer by 1.
                state_ = State::path_or_authority;
                ++pointer_;
            } else {
                // 10. Otherwise, set url's path to the empty string and set state to opaque
                //     path state.
                url_.opaque_path = true;
                url_.path.assign(1, std::string());
                state_ = State::opaque_path;
            }
            return std::nullopt;
        }
        // 3. Otherwise, if state override is not given, set buffer to the empty string, state
        //    to no scheme state, and start over (from the first code point in input).
        buffer_.clear();
        state_ = State::no_scheme;
        restart_ = true;
        return std::nullopt;

    case State::no_scheme:
        // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
        //    missing-scheme-non-relative-URL validation error, return failure.
        if (base_ == nullptr || (base_->opaque_path && c != U'#'))
            return "missing-scheme-non-relative-URL";
        if (base_->opaque_path && c == U'#') {
            // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to
            //    base's scheme, url's path to base's path, url's query to base's query, url's
            //    fragment to the empty string, and set state to fragment state.
            url_.scheme = base_->scheme;
            url_.opaque_path = true;
            url_.path = base_->path;
            url_.query = base_->query;
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (base_->scheme != "file") {
            // 3. Otherwise, if base's scheme is not "file", set state to relative state and
            //    decrease pointer by 1.
            state_ = State::relative;
            stay_ = true;
        } else {
            // 4. Otherwise, set state to file state and decrease pointer by 1.
            state_ = State::file;
            stay_ = true;
        }
        return std::nullopt;

    case State::special_relative_or_authority:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //    authority ignore slashes state and increase pointer by 1.
        if (c == U'/' && remaining_starts_with(U'/')) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state
            //    to relative state and decrease pointer by 1.
            state_ = State::relative;
            stay_ = true;
        }
        return std::nullopt;

    case State::path_or_authority:
        // 1. If c is U+002F (/), then set state to authority state.
        // 2. Otherwise, set state to path state, and decrease pointer by 1.
        if (c == U'/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            stay_ = true;
        }
        return std::nullopt;

    case State::relative:
        // 2. Set url's scheme to base's scheme.
        url_.scheme = base_->scheme;
        if (c == U'/' || (special() && c == U'\\')) {
            // 3. If c is U+002F (/), then set state to relative slash state.
            // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus
            //    validation error, set state to relative slash state.
            state_ = State::relative_slash;
        } else {
            // 5. Otherwise: set url's username to base's username, url's password to base's
            //    password, url's host to base's host, url's port to base's port, url's path to
            //    a clone of base's path, and url's query to base's query.
            url_.username = base_->username;
            url_.password = base_->password;
            url_.host = base_->host;
            url_.port = base_->port;
            url_.opaque_path = base_->opaque_path;
            url_.path = base_->path;
            url_.query = base_->query;
            if (c == U'?') {
                // 1. If c is U+003F (?), then set url's query to the empty string, and state to
                //    query state.
                url_.query = std::string();
                state_ = State::query;
            } else if (c == U'#') {
                // 2. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
                //    state to fragment state.
                url_.fragment = std::string();
                state_ = State::fragment;
            } else if (c != END_OF_INPUT) {
                // 3. Otherwise, if c is not the EOF code point: set url's query to null, shorten
                //    url's path, set state to path state and decrease pointer by 1.
                url_.query.reset();
                shorten_path(url_);
                state_ = State::path;
                stay_ = true;
            }
        }
        return std::nullopt;

    case State::relative_slash:
        if (special() && (c == U'/' || c == U'\\')) {
            // 1. If url is special and c is U+002F (/) or U+005C (\), then set state to special
            //    authority ignore slashes state.
            state_ = State::special_authority_ignore_slashes;
        } else if (c == U'/') {
            // 2. Otherwise, if c is U+002F (/), then set state to authority state.
            state_ = State::authority;
        } else {
            // 3. Otherwise, set url's username to base's username, url's password to base's
            //    password, url's host to base's host, url's port to base's port, state to path
            //    state, and then, decrease pointer by 1.
            url_.username = base_->username;
            url_.password = base_->password;
            url_.host = base_->host;
            url_.port = base_->port;
            state_ = State::path;
            stay_ = true;
        }
        return std::nullopt;

    case State::special_authority_slashes:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //    authority ignore slashes state and increase pointer by 1.
        if (c == U'/' && remaining_starts_with(U'/')) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state
            //    to special authority ignore slashes state and decrease pointer by 1.
            state_ = State::special_authority_ignore_slashes;
            stay_ = true;
        }
        return std::nullopt;

    case State::special_authority_ignore_slashes:
        // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
        //    decrease pointer by 1.
        // 2. Otherwise, special-scheme-missing-following-solidus validation error.
        if (c != U'/' && c != U'\\') {
            state_ = State::authority;
            stay_ = true;
        }
        return std::nullopt;

    case State::authority:
        // 1. If c is U+0040 (@), then:
        if (c == U'@') {
            // 2. If atSignSeen is true, then prepend "%40" to buffer.
            if (at_sign_seen_)
                buffer_.insert(0, U"%40");
            // 3. Set atSignSeen to true.
            at_sign_seen_ = true;
            // 4. For each codePoint in buffer:
            for (const char32_t code_point : buffer_) {
                // 1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
                //    passwordTokenSeen to true and continue.
                if (code_point == U':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                // 2. Let encodedCodePoints be the result of running UTF-8 percent-encode
                //    codePoint using the userinfo percent-encode set.
                // 3. If passwordTokenSeen is true, then append encodedCodePoints to url's
                //    password; otherwise to url's username.
                percent_encode_code_point(password_token_seen_ ? url_.password : url_.username,
                                          code_point, EncodeSet::userinfo);
            }
            // 5. Set buffer to the empty string.
            buffer_.clear();
        } else if (c == END_OF_INPUT || c == U'/' || c == U'?' || c == U'#' ||
                   (special() && c == U'\\')) {
            // 2. Otherwise, if c is the EOF code point, U+002F (/), U+003F (?), or U+0023 (#),
            //    or url is special and c is U+005C (\), then:
            // 1. If atSignSeen is true and buffer is the empty string, host-missing validation
            //    error, return failure.
            if (at_sign_seen_ && buffer_.empty())
                return "host-missing";
            // 2. Decrease pointer by buffer's code point length + 1, set buffer to the empty
            //    string, and set state to host state.
            pointer_ -= buffer_.size();
            buffer_.clear();
            state_ = State::host;
            stay_ = true;
        } else {
            // 3. Otherwise, append c to buffer.
            buffer_.push_back(c);
        }
        return std::nullopt;

    case State::host:
        // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
        if (c == U':' && !inside_brackets_) {
            // 1. If buffer is the empty string, host-missing validation error, return failure.
            if (buffer_.empty())
                return "host-missing";
            // 3. Let host be the result of host parsing buffer with url is not special.
            // 4. If host is failure, then return failure.
            auto host = parse_host(buffer_, !special());
            if (!host)
                return host.error();
            // 5. Set url's host to host, buffer to the empty string, and state to port state.
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::port;
        } else if (c == END_OF_INPUT || c == U'/' || c == U'?' || c == U'#' ||
                   (special() && c == U'\\')) {
            // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F
            //    (/), U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then
            //    decrease pointer by 1, and then:
            stay_ = true;
            // 1. If url is special and buffer is the empty string, host-missing validation
            //    error, return failure.
            if (special() && buffer_.empty())
                return "host-missing";
            // 3. Let host be the result of host parsing buffer with url is not special.
            // 4. If host is failure, then return failure.
            auto host = parse_host(buffer_, !special());
            if (!host)
                return host.error();
            // 5. Set url's host to host, buffer to the empty string, and state to path start
            //    state.
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::path_start;
        } else {
            // 4. Otherwise: if c is U+005B ([), set insideBrackets to true; if c is U+005D (]),
            //    set insideBrackets to false; append c to buffer.
            if (c == U'[')
                inside_brackets_ = true;
            if (c == U']')
                inside_brackets_ = false;
            buffer_.push_back(c);
        }
        return std::nullopt;

    case State::port:
        // 1. If c is an ASCII digit, append c to buffer.
        if (is_ascii_digit(c)) {
            buffer_.push_back(c);
        } else if (c == END_OF_INPUT || c == U'/' || c == U'?' || c == U'#' ||
                   (special() && c == U'\\')) {
            // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F
            //    (/), U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
            // 1. If buffer is not the empty string:
            if (!buffer_.empty()) {
                // 1. Let port be the mathematical integer value that is represented by buffer
                //    in radix-10 using ASCII digits for digits with values 0 through 9.
                std::uint32_t port = 0;
                for (const char32_t digit : buffer_) {
                    port = port * 10 + (digit - U'0');
                    // 2. If port is greater than 2^16 − 1, port-out-of-range validation error,
                    //    return failure.
                    if (port > 0xFFFF)
                        return "port-out-of-range";
                }
                // 3. Set url's port to null, if port is url's scheme's default port; otherwise
                //    to port.
                if (default_port(url_.scheme) == port) {
                    url_.port.reset();
                } else {
                    url_.port = static_cast<std::uint16_t>(port);
                }
                // 4. Set buffer to the empty string.
                buffer_.clear();
            }
            // 3. Set state to path start state and decrease pointer by 1.
            state_ = State::path_start;
            stay_ = true;
        } else {
            // 3. Otherwise, port-invalid validation error, return failure.
            return "port-invalid";
        }
        return std::nullopt;

    case State::file:
        // 1. Set url's scheme to "file".
        url_.scheme = "file";
        // 2. Set url's host to the empty string.
        url_.host = std::string();
        if (c == U'/' || c == U'\\') {
            // 3. If c is U+002F (/) or U+005C (\), then set state to file slash state.
            state_ = State::file_slash;
        } else if (base_ != nullptr && base_->scheme == "file") {
            // 4. Otherwise, if base is non-null and base's scheme is "file": set url's host to
            //    base's host, url's path to a clone of base's path, and url's query to base's
            //    query.
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (c == U'?') {
                // 2. If c is U+003F (?), then set url's query to the empty string and state to
                //    query state.
                url_.query = std::string();
                state_ = State::query;
            } else if (c == U'#') {
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
                //    state to fragment state.
                url_.fragment = std::string();
                state_ = State::fragment;
            } else if (c != END_OF_INPUT) {
                // 4. Otherwise, if c is not the EOF code point:
                // 1. Set url's query to null.
                url_.query.reset();
                // 2. If the code point substring from pointer to the end of input does not start
                //    with a Windows drive letter, then shorten url's path.
                // 3. Otherwise: file-invalid-Windows-drive-letter validation error; set url's
                //    path to « ».
                if (!starts_with_windows_drive_letter(
                        std::u32string_view(input_).substr(pointer_))) {
                    shorten_path(url_);
                } else {
                    url_.path.clear();
                }
                // 4. Set state to path state and decrease pointer by 1.
                state_ = State::path;
                stay_ = true;
            }
        } else {
            // 5. Otherwise, set state to path state, and decrease pointer by 1.
            state_ = State::path;
            stay_ = true;
        }
        return std::nullopt;

    case State::file_slash:
        // 1. If c is U+002F (/) or U+005C (\), then set state to file host state.
        if (c == U'/' || c == U'\\') {
            state_ = State::file_host;
        } else {
            // 2. Otherwise:
            // 1. If base is non-null and base's scheme is "file", then:
            if (base_ != nullptr && base_->scheme == "file") {
                // 1. Set url's host to base's host.
                url_.host = base_->host;
                // 2. If the code point substring from pointer to the end of input does not start
                //    with a Windows drive letter and base's path[0] is a normalized Windows
                //    drive letter, then append base's path[0] to url's path.
                if (!starts_with_windows_drive_letter(
                        std::u32string_view(input_).substr(pointer_)) &&
                    !base_->path.empty() && is_normalized_windows_drive_letter(base_->path[0]))
                    url_.path.push_back(base_->path[0]);
            }
            // 2. Set state to path state, and decrease pointer by 1.
            state_ = State::path;
            stay_ = true;
        }
        return std::nullopt;

    case State::file_host:
        // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then
        //    decrease pointer by 1 and then:
        if (c == END_OF_INPUT || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
            stay_ = true;
            if (is_windows_drive_letter(buffer_)) {
                // 1. If state override is not given and buffer is a Windows drive letter,
                //    file-invalid-Windows-drive-letter-host validation error, set state to path
                //    state. (The buffer is kept: it becomes the path's first segment.)
                path_buffer_ = ascii_text(buffer_);
                buffer_.clear();
                state_ = State::path;
            } else if (buffer_.empty()) {
                // 2. Otherwise, if buffer is the empty string, then: set url's host to the empty
                //    string; set state to path start state.
                url_.host = std::string();
                state_ = State::path_start;
            } else {
                // 3. Otherwise, run these steps:
                // 1. Let host be the result of host parsing buffer with url is not special.
                // 2. If host is failure, then return failure.
                auto host = parse_host(buffer_, !special());
                if (!host)
                    return host.error();
                // 3. If host is "localhost", then set host to the empty string.
                if (*host == "localhost")
                    host->clear();
                // 4. Set url's host to host.
                url_.host = std::move(*host);
                // 6. Set buffer to the empty string and state to path start state.
                buffer_.clear();
                state_ = State::path_start;
            }
        } else {
            // 2. Otherwise, append c to buffer.
            buffer_.push_back(c);
        }
        return std::nullopt;

    case State::path_start:
        if (special()) {
            // 1. If url is special, then: if c is U+005C (\), invalid-reverse-solidus
            //    validation error; set state to path state; if c is neither U+002F (/) nor
            //    U+005C (\), then decrease pointer by 1.
            state_ = State::path;
            if (c != U'/' && c != U'\\')
                stay_ = true;
        } else if (c == U'?') {
            // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query
            //    to the empty string and state to query state.
            url_.query = std::string();
            state_ = State::query;
        } else if (c == U'#') {
            // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's
            //    fragment to the empty string and state to fragment state.
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (c != END_OF_INPUT) {
            // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is
            //    not U+002F (/), then decrease pointer by 1.
            state_ = State::path;
            if (c != U'/')
                stay_ = true;
        }
        return std::nullopt;

    case State::path: {
        // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is
        //    special and c is U+005C (\); state override is not given and c is U+003F (?) or
        //    U+0023 (#); then:
        const bool slash = c == U'/' || (special() && c == U'\\');
        if (c == END_OF_INPUT || slash || c == U'?' || c == U'#') {
            if (is_double_dot_segment(path_buffer_)) {
                // 2. If buffer is a double-dot URL path segment, then: shorten url's path; if
                //    neither c is U+002F (/), nor url is special and c is U+005C (\), append the
                //    empty string to url's path.
                shorten_path(url_);
                if (!slash)
                    url_.path.emplace_back();
            } else if (is_single_dot_segment(path_buffer_)) {
                // 3. Otherwise, if buffer is a single-dot URL path segment and if neither c is
                //    U+002F (/), nor url is special and c is U+005C (\), append the empty string
                //    to url's path.
                if (!slash)
                    url_.path.emplace_back();
            } else {
                // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
                // 1. If url's scheme is "file", url's path is empty, and buffer is a Windows
                //    drive letter, then replace the second code point in buffer with U+003A (:).
                if (url_.scheme == "file" && url_.path.empty() &&
                    is_windows_drive_letter(path_buffer_))
                    path_buffer_[1] = ':';
                // 2. Append buffer to url's path.
                url_.path.push_back(path_buffer_);
            }
            // 5. Set buffer to the empty string.
            path_buffer_.clear();
            if (c == U'?') {
                // 6. If c is U+003F (?), then set url's query to the empty string and state to
                //    query state.
                url_.query = std::string();
                state_ = State::query;
            } else if (c == U'#') {
                // 7. If c is U+0023 (#), then set url's fragment to the empty string and state
                //    to fragment state.
                url_.fragment = std::string();
                state_ = State::fragment;
            }
        } else {
            // 2. Otherwise: UTF-8 percent-encode c using the path percent-encode set and append
            //    the result to buffer.
            percent_encode_code_point(path_buffer_, c, EncodeSet::path);
        }
        return std::nullopt;
    }

    case State::opaque_path:
        if (c == U'?') {
            // 1. If c is U+003F (?), then set url's query to the empty string and state to query
            //    state.
            url_.query = std::string();
            state_ = State::query;
        } else if (c == U'#') {
            // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and
            //    state to fragment state.
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (c == U' ') {
            // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or U+0023
            //    (#), then append "%20" to url's path; otherwise, append U+0020 SPACE to url's
            //    path.
            const bool before_query_or_fragment =
                remaining_starts_with(U'?') || remaining_starts_with(U'#');
            url_.path[0] += before_query_or_fragment ? "%20" : " ";
        } else if (c != END_OF_INPUT) {
            // 4. Otherwise, if c is not the EOF code point: UTF-8 percent-encode c using the C0
            //    control percent-encode set and append the result to url's path.
            percent_encode_code_point(url_.path[0], c, EncodeSet::c0_control);
        }
        return std::nullopt;

    case State::query:
        // 2. If one of the following is true: state override is not given and c is U+0023 (#);
        //    c is the EOF code point; then:
        if (c == U'#' || c == END_OF_INPUT) {
            // 1. Let queryPercentEncodeSet be the special-query percent-encode set if url is
            //    special; otherwise the query percent-encode set.
            const EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
            // 2. Percent-encode after encoding, with encoding, buffer, and queryPercentEncodeSet,
            //    and append the result to url's query.
            // (The query state is entered only once url's query is set.)
            std::string& query = url_.query ? *url_.query : url_.query.emplace();
            for (const char32_t code_point : buffer_) {
                percent_encode_code_point(query, code_point, set);
            }
            // 3. Set buffer to the empty string.
            buffer_.clear();
            // 4. If c is U+0023 (#), then set url's fragment to the empty string and state to
            //    fragment state.
            if (c == U'#') {
                url_.fragment = std::string();
                state_ = State::fragment;
            }
        } else {
            // 3. Otherwise, if c is not the EOF code point: append c to buffer.
            buffer_.push_back(c);
        }
        return std::nullopt;

    case State::fragment:
        // 1. If c is not the EOF code point: UTF-8 percent-encode c using the fragment
        //    percent-encode set and append the result to url's fragment.
        if (c != END_OF_INPUT) {
            // (The fragment state is entered only once url's fragment is set.)
            std::string& fragment = url_.fragment ? *url_.fragment : url_.fragment.emplace();
            percent_encode_code_point(fragment, c, EncodeSet::fragment);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

[[nodiscard]] Result<Url> parse_url(std::string_view text, const Url* base) {
    std::u32string decoded = decode_utf8(text);
    // 1. If url is not given: remove any leading and trailing C0 control or space from input.
    std::size_t first = 0;
    std::size_t last = decoded.size();
    while (first < last && is_c0_control_or_space(decoded[first]))
        ++first;
    while (last > first && is_c0_control_or_space(decoded[last - 1]))
        --last;
    // 2. Remove all ASCII tab or newline from input.
    std::u32string input;
    input.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        if (!is_ascii_tab_or_newline(decoded[i]))
            input.push_back(decoded[i]);
    }
    return BasicUrlParser(std::move(input), base).run();
}

} // namespace tovrel::net
