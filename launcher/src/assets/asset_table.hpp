// The shape of the asset table the build generates from the page folder, and the one key hash
// that both the generator and the look-up use. Header-only: the generated source includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tovrel::assets {

// One page file: its absolute path inside the page folder ("/index.html") and its content as
// one Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const unsigned char> stored;
};

// A content-security-policy hash source ("'sha256-...'") for a script or a style.
enum class DigestKind { script, style };
struct ScriptDigest {
    DigestKind kind;
    std::string_view text;
};

// One page's inline digests, looked up by the page's key.
struct PageDigests {
    std::string_view key;
    std::span<const ScriptDigest> digests;
};

// Hash-and-displace map over a list of values: the key's hash picks a bucket, the bucket's
// displacement pair picks the one candidate slot. Generated, so look-ups need no set-up.
struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

template <class Value> struct PerfectMap {
    std::uint64_t seed;
    std::span<const Displacement> displacements;
    std::span<const Value> entries;
};

// Everything the provider serves from; every part refers to static data.
struct AssetProviderDescriptor {
    PerfectMap<AssetEntry> table;
    std::span<const ScriptDigest> global_digests;
    PerfectMap<PageDigests> page_digests;
};

struct KeyHash {
    std::uint64_t bucket;
    std::uint64_t f1;
    std::uint64_t f2;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
    // splitmix64's finaliser: spreads FNV's weak low bits over the whole word.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

constexpr KeyHash hash_key(std::uint64_t seed, std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    const std::uint64_t a = mix64(h);
    const std::uint64_t b = mix64(a ^ 0x9e3779b97f4a7c15ULL);
    const std::uint64_t c = mix64(b ^ 0x9e3779b97f4a7c15ULL);
    return {a, b, c};
}

constexpr std::size_t slot_for(const KeyHash& hash, Displacement d, std::size_t entry_count) {
    return static_cast<std::size_t>((hash.f1 + std::uint64_t{d.d1} * hash.f2 + d.d2) % entry_count);
}

// The one candidate for a key; the caller compares its key.
template <class Value>
constexpr const Value* perfect_map_candidate(const PerfectMap<Value>& map, std::string_view key) {
    if (map.entries.empty() || map.displacements.empty()) {
        return nullptr;
    }
    const KeyHash hash = hash_key(map.seed, key);
    const Displacement d = map.displacements[hash.bucket % map.displacements.size()];
    const Value& candidate = map.entries[slot_for(hash, d, map.entries.size())];
    return candidate.key == key ? &candidate : nullptr;
}

} // namespace tovrel::assets
