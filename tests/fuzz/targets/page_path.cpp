// The page origin's handling of a request path as WebKit hands it over: the origin check, the
// percent-decoding, and the asset fall-back, which answers every path (at last with the page's
// document).
#include "assets/page_assets.hpp"
#include "fuzz_support.hpp"
#include "shell/page_origin.hpp"

#include <string>

// Input: the raw request path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tovrel::assets::AssetProvider provider(tovrel::assets::PAGE_ASSETS);
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    (void)tovrel::shell::stays_on_page_origin(raw);
    (void)tovrel::shell::stays_on_page_origin(std::string(tovrel::shell::PAGE_ORIGIN) +
                                              std::string(raw));
    const std::string path = tovrel::shell::request_asset_path(raw);
    const auto answer = tovrel::shell::answer_page_request(provider, path);
    if (!answer) {
        tovrel::fuzz::fail_check("no answer for a page path", raw, path);
    }
    (void)tovrel::shell::content_type_for(answer->key);
    return 0;
}
