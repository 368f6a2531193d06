/*
 * Serves built-in files kept Brotli-compressed in a table sorted by key. get finds a file by
 * binary search and decompresses it; csp_hashes gathers the script hashes that a page's content
 * security policy lists.
 */
#include "fw/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace fw {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream,
                                                       std::size_t size_hint) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) {
        return std::nullopt;
    }
    // Starts at no less than 1024 bytes and doubles each time the decoder needs more room, e.g. a
    // hint of 3000 grows 3000, 6000, 12000; the final resize trims to what was written.
    std::vector<std::uint8_t> out(std::max<std::size_t>(size_hint, 1024));
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::size_t written = 0;
    for (;;) {
        std::size_t available_out = out.size() - written;
        // Recomputed from out.data() on every pass because the resize may move the buffer; the
        // bytes already decoded stay in place.
        std::uint8_t* next_out = out.data() + written;
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            out.resize(written);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt; // damaged stream, or a stream that ends early
    }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
    // lower_bound relies on table_.files being sorted by key; an absent key lands on a larger key
    // or on the end.
    const auto it = std::lower_bound(table_.files.begin(), table_.files.end(), key,
                                     [](const EmbeddedFile& file, std::string_view k) { return file.key < k; });
    if (it == table_.files.end() || it->key != key) {
        return std::nullopt;
    }
    // Most of these files compress about four to one.
    return brotli_decode(it->brotli, it->brotli.size() * 4);
}

std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view page_key) const {
    // Hashes shared by all pages come first, then the inline-script hashes of every entry for this
    // page; a repeated entry adds its hashes again.
    std::vector<std::string> hashes(table_.script_hashes.begin(), table_.script_hashes.end());
    for (const PageHashes& page : table_.page_hashes) {
        if (page.page_key == page_key) {
            hashes.insert(hashes.end(), page.inline_script_hashes.begin(), page.inline_script_hashes.end());
        }
    }
    return hashes;
}

} // namespace fw
