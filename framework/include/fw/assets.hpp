#pragma once
// Built-in files: a constant, sorted table of Brotli streams emitted at build time,
// decoded afresh on every lookup.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct EmbeddedFile {
    std::string_view key;  // begins with "/"
    std::span<const std::uint8_t> brotli;
};

struct PageHashes {
    std::string_view page_key;
    std::span<const std::string_view> inline_script_hashes;
};

// What the build tool emits: files sorted by key (byte order), the script hashes
// in the order the policy lists them, and each page's own inline-script hashes.
struct AssetTable {
    std::span<const EmbeddedFile> files;
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // The decoded bytes of the file stored under `key`, or nothing.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    // The script hashes followed by the page's own inline-script hashes.
    virtual std::vector<std::string> csp_hashes(std::string_view page_key) const = 0;
};

class EmbeddedAssets final : public AssetProvider {
public:
    explicit EmbeddedAssets(AssetTable table) : table_(table) {}
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
    std::vector<std::string> csp_hashes(std::string_view page_key) const override;

private:
    AssetTable table_;
};

// RFC 7932 decoding; nothing when the stream is damaged.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t size_hint);

} // namespace fw
