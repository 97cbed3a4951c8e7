// Build-time generator of the page's asset table: compresses every file of the page folder as
// one Brotli stream, computes the script digests and writes a C++ source of static data.
//
// Usage: tovrel-asset-table PAGE_DIR ICON_PNG OUTPUT_CPP
#include "assets/asset_table.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tovrel::assets::Displacement;
using tovrel::assets::hash_key;
using tovrel::assets::slot_for;

namespace {

struct PageFile {
    std::string key;
    std::string content;
    std::string stored;
};

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> brotli(const std::string& content) {
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
    if (size == 0) {
        size = content.size() + 1024;
    }
    std::string out(size, '\0');
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              content.size(), reinterpret_cast<const uint8_t*>(content.data()),
                              &size, reinterpret_cast<uint8_t*>(out.data())) == BROTLI_FALSE) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

std::string hash_source(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string base64(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                        static_cast<int>(length));
    base64.resize(static_cast<std::size_t>(written));
    return "'sha256-" + base64 + "'";
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The bodies of the document's inline script elements (those without a src attribute), whose
// digests the policy must allow for that page.
std::vector<std::string> inline_scripts(const std::string& html) {
    std::vector<std::string> bodies;
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        const std::size_t tag_end = folded.find('>', at);
        if (tag_end == std::string::npos) {
            break;
        }
        const std::string tag = folded.substr(at, tag_end - at);
        const std::size_t close = folded.find("</script", tag_end);
        if (close == std::string::npos) {
            break;
        }
        bool has_src = false;
        for (std::size_t s = tag.find("src"); s != std::string::npos; s = tag.find("src", s + 3)) {
            const bool word_start = s > 0 && std::isspace(static_cast<unsigned char>(tag[s - 1]));
            std::size_t after = s + 3;
            while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) {
                ++after;
            }
            if (word_start && after < tag.size() && tag[after] == '=') {
                has_src = true;
            }
        }
        if (!has_src) {
            bodies.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        }
        at = close;
    }
    return bodies;
}

// Hash and displace: keys are grouped into buckets by hash, the largest buckets placed first,
// each with the first displacement pair that puts all its keys into free slots.
struct Placement {
    std::uint64_t seed = 0;
    std::vector<Displacement> displacements;
    std::vector<std::size_t> slot_of_key;
};

std::optional<Placement> place(const std::vector<std::string>& keys) {
    const std::size_t n = keys.size();
    if (n == 0) {
        return Placement{};
    }
    const std::size_t bucket_count = (n + 3) / 4;
    for (std::uint64_t seed = 1; seed < 10000; ++seed) {
        std::vector<std::vector<std::size_t>> buckets(bucket_count);
        for (std::size_t i = 0; i < n; ++i) {
            buckets[hash_key(seed, keys[i]).bucket % bucket_count].push_back(i);
        }
        std::vector<std::size_t> order(bucket_count);
        for (std::size_t b = 0; b < bucket_count; ++b) {
            order[b] = b;
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return buckets[a].size() > buckets[b].size();
        });
        Placement placement{seed, std::vector<Displacement>(bucket_count, {0, 0}),
                            std::vector<std::size_t>(n, 0)};
        std::vector<bool> taken(n, false);
        bool placed_all = true;
        for (std::size_t b : order) {
            if (buckets[b].empty()) {
                continue;
            }
            bool found = false;
            for (std::uint32_t d1 = 0; d1 < n && !found; ++d1) {
                for (std::uint32_t d2 = 0; d2 < n && !found; ++d2) {
                    std::vector<std::size_t> slots;
                    bool fits = true;
                    for (std::size_t key : buckets[b]) {
                        const std::size_t slot = slot_for(hash_key(seed, keys[key]), {d1, d2}, n);
                        if (taken[slot] ||
                            std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                            fits = false;
                            break;
                        }
                        slots.push_back(slot);
                    }
                    if (fits) {
                        found = true;
                        placement.displacements[b] = {d1, d2};
                        for (std::size_t k = 0; k < slots.size(); ++k) {
                            taken[slots[k]] = true;
                            placement.slot_of_key[buckets[b][k]] = slots[k];
                        }
                    }
                }
            }
            if (!found) {
                placed_all = false;
                break;
            }
        }
        if (placed_all) {
            return placement;
        }
    }
    return std::nullopt;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void write_bytes(std::ostringstream& out, const std::string& name, const std::string& bytes) {
    out << "alignas(4) constexpr unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            out << "\n   ";
        }
        out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    if (bytes.empty()) {
        out << "0";
    }
    out << "\n};\n";
}

void write_displacements(std::ostringstream& out, const std::string& name,
                         const Placement& placement) {
    out << "constexpr Displacement " << name << "[] = {";
    for (const Displacement& d : placement.displacements) {
        out << "{" << d.d1 << "u, " << d.d2 << "u}, ";
    }
    if (placement.displacements.empty()) {
        out << "{0u, 0u}";
    }
    out << "};\n";
}

std::string span_of(const std::string& name, std::size_t count) {
    return count == 0 ? "{}" : "{" + name + ", " + std::to_string(count) + "}";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: tovrel-asset-table PAGE_DIR ICON_PNG OUTPUT_CPP\n", stderr);
        return 2;
    }
    const fs::path page_dir = argv[1];
    std::vector<PageFile> files;
    std::error_code error;
    if (fs::is_directory(page_dir, error)) {
        for (auto it = fs::recursive_directory_iterator(page_dir, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            // Editors' and systems' hidden files (swap files, .DS_Store) are not the page's.
            if (it->path().filename().string().starts_with(".")) {
                if (it->is_directory()) {
                    it.disable_recursion_pending();
                }
                continue;
            }
            if (!it->is_regular_file()) {
                continue;
            }
            auto content = read_file(it->path());
            if (!content) {
                std::fprintf(stderr, "cannot read %s\n", it->path().c_str());
                return 1;
            }
            auto stored = brotli(*content);
            if (!stored) {
                std::fprintf(stderr, "cannot compress %s\n", it->path().c_str());
                return 1;
            }
            const std::string key = "/" + fs::relative(it->path(), page_dir).generic_string();
            files.push_back({key, std::move(*content), std::move(*stored)});
        }
        if (error) {
            std::fprintf(stderr, "cannot walk %s: %s\n", page_dir.c_str(), error.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end(),
              [](const PageFile& a, const PageFile& b) { return a.key < b.key; });

    std::vector<std::string> keys;
    for (const PageFile& file : files) {
        keys.push_back(file.key);
    }
    auto table_placement = place(keys);
    if (!table_placement) {
        std::fputs("no perfect hash found for the page's files\n", stderr);
        return 1;
    }
    // The table holds the entries in slot order.
    std::vector<const PageFile*> table(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        table[table_placement->slot_of_key[i]] = &files[i];
    }

    std::vector<const PageFile*> pages;
    for (const PageFile* file : table) {
        if (file->key.ends_with(".html")) {
            pages.push_back(file);
        }
    }
    std::vector<std::string> page_keys;
    for (const PageFile* page : pages) {
        page_keys.push_back(page->key);
    }
    auto page_placement = place(page_keys);
    if (!page_placement) {
        std::fputs("no perfect hash found for the page digests\n", stderr);
        return 1;
    }
    std::vector<const PageFile*> page_table(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        page_table[page_placement->slot_of_key[i]] = pages[i];
    }

    std::ostringstream out;
    out << "// Generated by tovrel-asset-table from the page folder; do not edit.\n"
           "#include \"assets/page_assets.hpp\"\n\n"
           "namespace tovrel::assets {\nnamespace {\n\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        out << "// " << table[i]->key << "\n";
        write_bytes(out, "STORED_" + std::to_string(i), table[i]->stored);
    }
    out << "\nconstexpr AssetEntry ENTRIES[] = {\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        out << "    {" << quoted(table[i]->key) << ", {STORED_" << i << ", "
            << table[i]->stored.size() << "}},\n";
    }
    if (table.empty()) {
        out << "    {\"\", {}},\n";
    }
    out << "};\n";
    write_displacements(out, "TABLE_DISPLACEMENTS", *table_placement);

    std::size_t global_count = 0;
    out << "\nconstexpr ScriptDigest GLOBAL_DIGESTS[] = {\n";
    for (const PageFile* file : table) {
        if (file->key.ends_with(".js")) {
            out << "    {DigestKind::script, " << quoted(hash_source(file->content)) << "},\n";
            ++global_count;
        }
    }
    if (global_count == 0) {
        out << "    {DigestKind::script, \"\"},\n";
    }
    out << "};\n";

    for (std::size_t i = 0; i < page_table.size(); ++i) {
        const auto bodies = inline_scripts(page_table[i]->content);
        out << "constexpr ScriptDigest PAGE_" << i << "_DIGESTS[] = {";
        for (const std::string& body : bodies) {
            out << "{DigestKind::script, " << quoted(hash_source(body)) << "}, ";
        }
        if (bodies.empty()) {
            out << "{DigestKind::script, \"\"}";
        }
        out << "};\n";
        out << "constexpr std::size_t PAGE_" << i << "_COUNT = " << bodies.size() << ";\n";
    }
    out << "constexpr PageDigests PAGES[] = {\n";
    for (std::size_t i = 0; i < page_table.size(); ++i) {
        out << "    {" << quoted(page_table[i]->key) << ", {PAGE_" << i << "_DIGESTS, PAGE_" << i
            << "_COUNT}},\n";
    }
    if (page_table.empty()) {
        out << "    {\"\", {}},\n";
    }
    out << "};\n";
    write_displacements(out, "PAGE_DISPLACEMENTS", *page_placement);

    auto icon = read_file(argv[2]);
    if (!icon) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    write_bytes(out, "ICON_PNG", *icon);

    out << "\n} // namespace\n\n"
        << "constinit const AssetProviderDescriptor PAGE_ASSETS{\n"
        << "    {" << table_placement->seed << "ULL, "
        << span_of("TABLE_DISPLACEMENTS", table_placement->displacements.size()) << ", "
        << span_of("ENTRIES", table.size()) << "},\n"
        << "    " << span_of("GLOBAL_DIGESTS", global_count) << ",\n"
        << "    {" << page_placement->seed << "ULL, "
        << span_of("PAGE_DISPLACEMENTS", page_placement->displacements.size()) << ", "
        << span_of("PAGES", page_table.size()) << "},\n};\n\n"
        << "constinit const std::span<const unsigned char> WINDOW_ICON_PNG{ICON_PNG, "
        << icon->size() << "};\n\n} // namespace tovrel::assets\n";

    const fs::path output = argv[3];
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
