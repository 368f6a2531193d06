// Requests for the application's own scheme: any address a page can ask for is
// answered from the built-in files, never crashes the lookup, and every answer
// served as HTML carries the content-security policy.
#include "fw/assets.hpp"
#include "fw/context.hpp"
#include "fw/serve.hpp"

#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kOrigin = "app://localhost";

std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
        std::abort();
    }
    out.resize(size);
    return out;
}

// A small built-in site shaped like the real one: a page, a script, its source map,
// a nested page and a file whose name is not ASCII. Sorted by key, as the build emits it.
struct Site {
    std::array<std::string_view, 5> keys{"/assets/app.js", "/assets/app.js.map", "/docs/index.html",
                                         "/index.html", "/\xC3\xBC.txt"};
    std::array<std::string_view, 5> texts{"console.log(1)", "{\"version\":3,\"mappings\":\"<html>\"}",
                                          "<!doctype html><p>docs", "<!doctype html><title>x</title>", "plain"};
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<fw::EmbeddedFile> files;
    std::array<std::string_view, 1> hashes{"'sha256-AAAA'"};
    fw::AppContext context;

    Site() {
        for (std::size_t i = 0; i < keys.size(); ++i) streams.push_back(compress(texts[i]));
        for (std::size_t i = 0; i < keys.size(); ++i) files.push_back({keys[i], streams[i]});
        context.config.csp = "default-src 'self'; script-src 'self'";
        context.assets = std::make_unique<fw::EmbeddedAssets>(fw::AssetTable{files, hashes, {}});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Site site;
    const std::string path(reinterpret_cast<const char*>(data), size);
    for (const std::string& uri : {std::string(kOrigin) + path, std::string(kOrigin) + "/" + path, path}) {
        const fw::AssetResponse response = fw::serve_asset_request(site.context, uri, kOrigin, kOrigin);
        if (response.status != 200) std::abort(); // index.html is always there to fall back on
        if (response.content_type == "text/html") {
            bool has_policy = false;
            for (const auto& [name, value] : response.headers) has_policy |= name == "Content-Security-Policy";
            if (!has_policy) std::abort();
        }
    }
    (void)fw::percent_decode_lossy(path);
    return 0;
}
