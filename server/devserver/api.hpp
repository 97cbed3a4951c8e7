// What a route handler sees of a request and gives back: the parsed body and token in, a status
// with a JSON or plain-text body out. Keeps the handlers free of the HTTP library.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovrel::server {

using Json = nlohmann::json;

struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

// A 2xx answer with a JSON body.
Answer ok(const Json& value, int status = 200);
// A refusal: the plain-text reason is what the launcher shows the user.
Answer refuse(int status, std::string reason);

struct ApiRequest {
    std::string token;                        // the x-token header, empty when absent
    Json body;                                // the JSON body; an empty object without one
    std::map<std::string, std::string> query; // query parameters
    std::vector<std::string> captures;        // the parts of the path the route matched
};

// Either the value wanted or the refusal to send instead.
template <class T> using Checked = std::expected<T, Answer>;

Checked<std::string> text_member(const Json& body, const std::string& key);
Checked<std::int64_t> integer_member(const Json& body, const std::string& key);
// An id from the path; a refusal with 404 when it is not a decimal number.
Checked<std::int64_t> path_id(const std::string& text);

} // namespace tovrel::server
