// The URL parser against web-platform-tests' own URL data: every case of urltestdata.json,
// toascii.json and IdnaTestV2.json, with the few cases it cannot pass listed with their reasons.
#include "core/json.hpp"
#include "known_failures.hpp"
#include "net/url.hpp"

#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tovrel::Json;
using tovrel::net::parse_url;
using tovrel::net::Url;

std::string read_data_file(const std::string& name) {
    std::ifstream in(std::string(TOVREL_TEST_DATA) + "/wpt-url/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The escape's value when text[at] starts a "\uXXXX" escape, else -1.
long escape_at(const std::string& text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!is_hex(text[i]))
            return -1;
    }
    return std::stol(text.substr(at + 2, 4), nullptr, 16);
}

// The files hold a few lone surrogates, which a browser's string conversion turns into U+FFFD
// before the parser sees them; the JSON reader refuses them, so they become U+FFFD here first.
std::string replace_lone_surrogates(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        const long unit = escape_at(text, i);
        if (unit < 0) {
            // Another escape ("\\", "\""): keep it whole so its second character is not read
            // as the start of one.
            out.append(text, i, 2);
            ++i;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long next = escape_at(text, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.append(text, i, 12);
                i += 11;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\uFFFD";
        } else {
            out.append(text, i, 6);
        }
        i += 5;
    }
    return out;
}

Json load_cases(const std::string& name) {
    Json cases = Json::parse(replace_lone_surrogates(read_data_file(name)), nullptr, false);
    EXPECT_TRUE(cases.is_array()) << name << " did not load";
    return cases.is_array() ? cases : Json::array();
}

std::string port_text(const Url& url) {
    return url.port ? fmt::format("{}", *url.port) : "";
}

// The URL's attributes as a page's URL object shows them.
std::map<std::string, std::string> attributes_of(const Url& url) {
    const std::string hostname = url.host.value_or("");
    const std::string host = url.port ? hostname + ":" + port_text(url) : hostname;
    return {
        {"href", url.serialize()},
        {"protocol", url.scheme + ":"},
        {"username", url.username},
        {"password", url.password},
        {"host", host},
        {"hostname", hostname},
        {"port", port_text(url)},
        {"pathname", url.serialize_path()},
        {"search", url.query && !url.query->empty() ? "?" + *url.query : ""},
        {"hash", url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""},
        {"origin", url.origin()},
    };
}

// Checks one case; the empty text means it passed.
std::string check_url_case(const Json& test) {
    const std::string input = test["input"].get<std::string>();
    Url base;
    const bool has_base = test["base"].is_string();
    if (has_base) {
        auto parsed_base = parse_url(test["base"].get<std::string>());
        if (!parsed_base) {
            // Cases whose base does not parse are failure cases in the file.
            return test.value("failure", false) ? "" : "base failed: " + parsed_base.error();
        }
        base = *parsed_base;
    }
    const auto url = parse_url(input, has_base ? &base : nullptr);
    if (test.value("failure", false)) {
        return url ? "parsed as " + url->serialize() + ", wanted failure" : "";
    }
    if (!url)
        return "failed: " + url.error();
    std::string problems;
    const auto attributes = attributes_of(*url);
    for (const auto& [name, value] : attributes) {
        if (!test.contains(name))
            continue;
        const std::string wanted = test[name].get<std::string>();
        if (value != wanted)
            problems += fmt::format(" {}: got <{}> wanted <{}>;", name, value, wanted);
    }
    return problems;
}

std::string case_key(const Json& test) {
    std::string key = "<" + test["input"].get<std::string>() + ">";
    if (test.contains("base") && test["base"].is_string())
        key += " against <" + test["base"].get<std::string>() + ">";
    return key;
}

// A host test of toascii.json or IdnaTestV2.json, run as the page would: "https://{input}/x".
std::string check_host_case(const Json& test) {
    const std::string input = test["input"].get<std::string>();
    const auto url = parse_url("https://" + input + "/x");
    if (test["output"].is_null()) {
        return url ? "host <" + url->host.value_or("") + ">, wanted failure" : "";
    }
    const std::string wanted = test["output"].get<std::string>();
    if (!url)
        return "failed: " + url.error() + ", wanted <" + wanted + ">";
    if (url->host != wanted || url->port || url->serialize_path() != "/x" ||
        url->serialize() != "https://" + wanted + "/x")
        return "got <" + url->serialize() + ">, wanted host <" + wanted + ">";
    return "";
}

using url_test::KnownFailure;

// Runs every case, prints the tally and reports each failure that is not listed. A listed case
// that passes (a newer ICU) is only noted.
template <typename Check, typename Key>
void run_cases(const std::string& file, const Json& cases, Check check, Key key,
               const std::vector<KnownFailure>& known, bool (*skip)(const Json&) = nullptr) {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::map<std::string, std::string> known_reasons;
    for (const auto& entry : known)
        known_reasons[entry.input] = entry.reason;
    std::map<std::string, bool> listed_seen;
    for (const auto& test : cases) {
        if (!test.is_object())
            continue; // comments and section headings
        if (skip != nullptr && skip(test))
            continue;
        ++total;
        const std::string problem = check(test);
        const std::string name = key(test);
        const bool listed = known_reasons.contains(name);
        if (listed)
            listed_seen[name] = true;
        if (problem.empty()) {
            ++passed;
            if (listed)
                std::printf("%s: listed as failing but passes: %s\n", file.c_str(), name.c_str());
        } else if (!listed) {
            ADD_FAILURE() << file << ": " << name << ": " << problem;
        }
    }
    for (const auto& [name, reason] : known_reasons) {
        if (!listed_seen.contains(name))
            ADD_FAILURE() << file << ": listed case not in the file: " << name;
    }
    std::printf("%s: %zu of %zu cases pass\n", file.c_str(), passed, total);
    EXPECT_GT(total, 0U);
}

std::string host_case_key(const Json& test) {
    return test["input"].get<std::string>();
}

TEST(WptUrl, UrlTestData) {
    run_cases("urltestdata.json", load_cases("urltestdata.json"), check_url_case, case_key, {});
}

TEST(WptUrl, ToAscii) {
    run_cases("toascii.json", load_cases("toascii.json"), check_host_case, host_case_key,
              url_test::TOASCII_KNOWN_FAILURES);
}

TEST(WptUrl, IdnaTestV2) {
    // The empty input cannot be written as a URL's host.
    const auto skip = [](const Json& test) { return test["input"].get<std::string>().empty(); };
    run_cases("IdnaTestV2.json", load_cases("IdnaTestV2.json"), check_host_case, host_case_key,
              url_test::IDNA_TEST_V2_KNOWN_FAILURES, +skip);
}

} // namespace

namespace {

// The standard's serialiser is meant to be idempotent: the href of every URL of the file parses
// again to the same href, without a base.
TEST(WptUrl, SerialisedUrlsParseToThemselves) {
    std::size_t checked = 0;
    for (const auto& test : load_cases("urltestdata.json")) {
        if (!test.is_object() || test.value("failure", false))
            continue;
        const std::string href = test["href"].get<std::string>();
        const auto again = parse_url(href);
        ASSERT_TRUE(again.has_value()) << href << ": " << again.error();
        EXPECT_EQ(again->serialize(), href);
        ++checked;
    }
    EXPECT_GT(checked, 0U);
}

} // namespace
