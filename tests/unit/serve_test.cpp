// Serving the built-in web application from the asset table.

#include "fw/serve.hpp"
#include "lib.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <regex>

namespace {

constexpr std::string_view kOrigin = "app://localhost";

const fw::AppContext& context() {
    static const fw::AppContext ctx = quellor::build_app_context(quellor::built_in_asset_table());
    return ctx;
}

std::string body_text(const fw::AssetResponse& response) { return {response.body.begin(), response.body.end()}; }

std::string header(const fw::AssetResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "";
}

bool has_header(const fw::AssetResponse& response, std::string_view name) {
    return std::any_of(response.headers.begin(), response.headers.end(), [&](const auto& h) { return h.first == name; });
}

fw::AssetResponse get(std::string_view path) {
    return fw::serve_asset_request(context(), std::string(kOrigin) + std::string(path), kOrigin, kOrigin);
}

std::string sha256_source(const std::vector<std::uint8_t>& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string encoded(64, '\0');
    encoded.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length))));
    return "'sha256-" + encoded + "'";
}

// The page names its scripts and stylesheet; read them from the served page.
struct PageRefs {
    std::string entry, preload, stylesheet;
};

PageRefs page_refs() {
    const std::string page = body_text(get("/index.html"));
    PageRefs refs;
    std::smatch m;
    if (std::regex_search(page, m, std::regex(R"(<script type="module" crossorigin src="([^"]+)\")"))) refs.entry = m[1];
    if (std::regex_search(page, m, std::regex(R"(rel="modulepreload" crossorigin href="([^"]+)\")"))) refs.preload = m[1];
    if (std::regex_search(page, m, std::regex(R"(rel="stylesheet" crossorigin href="([^"]+)\")"))) refs.stylesheet = m[1];
    return refs;
}

std::string native_chunk() {
    for (const fw::EmbeddedFile& file : quellor::built_in_asset_table().files) {
        const std::string_view key = file.key;
        if (key.starts_with("/assets/native-") && key.ends_with(".js")) return std::string(key);
    }
    return "";
}

TEST(BuiltInAssets, TableHoldsThePageTheScriptsOneStylesheetAndASourceMapPerScript) {
    const auto table = quellor::built_in_asset_table();
    std::vector<std::string> keys;
    for (const auto& file : table.files) keys.emplace_back(file.key);
    const auto count = [&](const std::regex& pattern) {
        return std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return std::regex_match(k, pattern); });
    };
    EXPECT_EQ(count(std::regex("/index\\.html")), 1);
    EXPECT_EQ(count(std::regex("/assets/index-[A-Za-z0-9_-]{8}\\.js")), 1);
    EXPECT_EQ(count(std::regex("/assets/schemas-[A-Za-z0-9_-]{8}\\.js")), 1);
    EXPECT_EQ(count(std::regex("/assets/native-[A-Za-z0-9_-]{8}\\.js")), 1);
    EXPECT_EQ(count(std::regex("/assets/index-[A-Za-z0-9_-]{8}\\.css")), 1);
    // The views loaded on demand are scripts of their own; every script has its source map.
    const auto scripts = count(std::regex("/assets/[A-Za-z-]+-[A-Za-z0-9_-]{8}\\.js"));
    EXPECT_GT(scripts, 3);
    EXPECT_EQ(count(std::regex("/assets/[A-Za-z-]+-[A-Za-z0-9_-]{8}\\.js\\.map")), scripts);
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(2 + 2 * scripts));
    for (const auto& key : keys) {
        if (key.ends_with(".js")) {
            EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), key + ".map")) << key;
        }
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(BuiltInAssets, PageHasTheExpectedElementsAndNoInlineScript) {
    const std::string page = body_text(get("/index.html"));
    EXPECT_NE(page.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"UTF-8\""), std::string::npos);
    EXPECT_NE(page.find("content=\"width=device-width, initial-scale=1.0\""), std::string::npos);
    EXPECT_NE(page.find("content=\"light dark\""), std::string::npos);
    EXPECT_NE(page.find("<title>Quellor</title>"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
    EXPECT_FALSE(std::regex_search(page, std::regex("<script(?![^>]*\\bsrc=)[^>]*>")));
    EXPECT_EQ(page.find("<style"), std::string::npos);
    EXPECT_EQ(page.find("nonce"), std::string::npos);
    const PageRefs refs = page_refs();
    EXPECT_FALSE(refs.entry.empty());
    EXPECT_FALSE(refs.preload.empty());
    EXPECT_FALSE(refs.stylesheet.empty());
}

TEST(ServeAssets, PathsThatAnswerWithThePage) {
    const std::string page = body_text(get("/index.html"));
    ASSERT_FALSE(page.empty());
    for (const char* path : {"", "/", "/index.html", "/index", "/cashier", "/cashier/", "/index.html?x=1&y=2",
                             "/index.html#customer-display", "/assets/missing-ABCDEFGH.css", "/%69ndex.html"}) {
        SCOPED_TRACE(path);
        const auto response = get(path);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(body_text(response), page);
        EXPECT_EQ(response.content_type, std::string_view(path).ends_with(".css") ? "text/css" : "text/html");
        EXPECT_TRUE(has_header(response, "Content-Security-Policy"));
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin);
    }
}

TEST(ServeAssets, ContentTypesAndThePolicyOnEveryAnswer) {
    const PageRefs refs = page_refs();
    struct Case {
        std::string path, type;
    };
    // Source maps are sniffed as HTML; they and every other file carry the page's policy,
    // so none of them can be framed as a document without it.
    const std::vector<Case> cases{
        {refs.entry, "text/javascript"},
        {refs.preload, "text/javascript"},
        {native_chunk(), "text/javascript"},
        {refs.stylesheet, "text/css"},
        {refs.entry + ".map", "text/html"},
        {refs.preload + ".map", "text/html"},
        {"/index.html", "text/html"},
    };
    const std::string page_policy = header(get("/index.html"), "Content-Security-Policy");
    ASSERT_FALSE(page_policy.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = get(c.path);
        const auto stored = context().assets->get(c.path);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(response.body, *stored);
        EXPECT_EQ(response.content_type, c.type);
        EXPECT_EQ(header(response, "Content-Security-Policy"), page_policy);
    }
}

TEST(ServeAssets, PercentEncodedSlashesReachTheStylesheet) {
    const PageRefs refs = page_refs();
    std::string encoded = refs.stylesheet;
    for (std::size_t at = 0; (at = encoded.find('/', at)) != std::string::npos;) encoded.replace(at, 1, "%2F");
    const auto response = get(encoded);
    EXPECT_EQ(response.content_type, "text/css");
    EXPECT_EQ(response.body, *context().assets->get(refs.stylesheet));
}

TEST(ServeAssets, PolicyCarriesTheConfiguredDirectivesAndEveryScriptHash) {
    const std::string policy = header(get("/"), "Content-Security-Policy");
    const std::string configured(context().config.csp);
    ASSERT_EQ(configured.size(), 218u);
    // Every directive but script-src is carried unchanged.
    std::size_t start = 0;
    while (start < configured.size()) {
        const std::size_t end = std::min(configured.find("; ", start), configured.size());
        const std::string directive = configured.substr(start, end - start);
        if (!directive.starts_with("script-src")) {
            EXPECT_NE(policy.find(directive), std::string::npos) << directive;
        }
        start = end + 2;
    }
    const PageRefs refs = page_refs();
    // The preloaded chunk, then the chunks loaded on demand in key order, then the entry.
    std::string expected_script_src = "script-src 'self' " + sha256_source(*context().assets->get(refs.preload));
    std::size_t on_demand = 0;
    for (const fw::EmbeddedFile& file : quellor::built_in_asset_table().files) {
        const std::string key(file.key);
        if (!key.ends_with(".js") || key == refs.preload || key == refs.entry) continue;
        expected_script_src += " " + sha256_source(*context().assets->get(key));
        ++on_demand;
    }
    expected_script_src += " " + sha256_source(*context().assets->get(refs.entry));
    EXPECT_GT(on_demand, 1u) << "the native adapter and the views";
    EXPECT_NE(policy.find(expected_script_src + ";"), std::string::npos) << policy;
}

TEST(ServeAssets, KeysFromUris) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"app://localhost", "/index.html"},
        {"app://localhost/", "/index.html"},
        {"app://localhost/a/b/", "/a/b"},
        {"app://localhost//x", "//x"},
        {"app://localhost/a%20b?q#f", "/a b"},
        {"app://localhost/%E2%82%AC", "/\xE2\x82\xAC"},
        {"app://localhost/%FF", "/\xEF\xBF\xBD"},
        {"app://localhost/100%", "/100%"},
        {"https://example.com/assets/x.js", "/index.html"},
    };
    for (const auto& [uri, key] : cases) EXPECT_EQ(fw::asset_key_for_uri(uri, kOrigin), key) << uri;
}

std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

TEST(ServeAssets, DamagedStreamsCountAsMissingAndAMissingPageIsA500) {
    const auto good = brotli("body { color: red }");
    auto damaged = brotli("<!doctype html><p>page</p>");
    damaged.resize(damaged.size() / 2);
    const fw::EmbeddedFile files[] = {{"/index.html", damaged}, {"/style.css", good}};
    fw::AppContext ctx;
    ctx.config.csp = "default-src 'self'";
    ctx.assets = std::make_unique<fw::EmbeddedAssets>(fw::AssetTable{files, {}, {}});

    const auto css = fw::serve_asset_request(ctx, "app://localhost/style.css", kOrigin, kOrigin);
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(std::string(css.body.begin(), css.body.end()), "body { color: red }");

    const auto page = fw::serve_asset_request(ctx, "app://localhost/", kOrigin, kOrigin);
    EXPECT_EQ(page.status, 500);
    EXPECT_EQ(page.content_type, "text/plain");
    EXPECT_FALSE(page.body.empty());
}

TEST(ServeAssets, PolicyWithHashes) {
    EXPECT_EQ(fw::policy_with_hashes("default-src 'self';  script-src https:; ", {"'sha256-a'"}),
              "default-src 'self'; script-src 'self' https: 'sha256-a'");
    EXPECT_EQ(fw::policy_with_hashes("default-src 'self'", {"'sha256-a'", "'sha256-b'"}),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'");
    EXPECT_EQ(fw::policy_with_hashes("script-src 'self' x", {}), "script-src 'self' x");
}

TEST(ServeAssets, SniffingFallsBackToHtml) {
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
    const std::vector<std::uint8_t> json{'{', '"', 'a', '"', ':', '1', '}'};
    EXPECT_EQ(fw::content_type_for("/x.bin", png), "image/png");
    EXPECT_EQ(fw::content_type_for("/x.map", json), "text/html");
    EXPECT_EQ(fw::content_type_for("/noext", json), "text/html");
    EXPECT_EQ(fw::content_type_for("/X.JS", json), "text/javascript");
    EXPECT_EQ(fw::content_type_for("/a.MJS", json), "text/javascript");
    EXPECT_EQ(fw::content_type_for("/a.Css", json), "text/css");
}

} // namespace
