/*
 * Answers the webview's requests for bundled application assets. serve_asset_request maps a URI to
 * an asset key, tries fallback keys in the asset provider, picks a content type from the extension
 * or the body's first bytes, and attaches a Content-Security-Policy that can be extended with
 * per-asset script hashes.
 */
#include "fw/serve.hpp"

#include "fw/log.hpp"
#include "fw/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

namespace fw {
namespace {

constexpr std::string_view kTarget = "fw::protocol";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Compares up to the first 16 bytes with a table of file signatures in order, then checks the WebP
// container, whose type marker sits at offset 8.
std::string sniff(const std::vector<std::uint8_t>& body) {
    const std::string_view head(reinterpret_cast<const char*>(body.data()), std::min<std::size_t>(body.size(), 16));
    struct Magic {
        std::string_view prefix;
        std::string_view type;
    };
    static constexpr std::array<Magic, 9> kMagic{{
        {"\x89PNG\r\n\x1a\n", "image/png"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"%PDF-", "application/pdf"},
        {std::string_view("\0asm", 4), "application/wasm"},
        {"wOFF", "font/woff"},
        {"wOF2", "font/woff2"},
        {std::string_view("\0\0\1\0", 4), "image/x-icon"},
    }};
    for (const Magic& magic : kMagic) {
        if (head.substr(0, magic.prefix.size()) == magic.prefix) return std::string(magic.type);
    }
    if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return "image/webp";
    // Markup, plain text and anything unrecognised are served as HTML.
    return "text/html";
}

} // namespace

// Works in two passes: %XX escapes become raw bytes, and a '%' without two hex digits after it
// stays literal; then each byte that does not start a well-formed UTF-8 sequence becomes U+FFFD.
// So "%41" gives "A", "a%4" stays as it is, and "%FF" gives one replacement character.
std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence_length(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for each ill-formed byte
            ++i;
        } else {
            out.append(bytes, i, len);
            i += len;
        }
    }
    return out;
}

std::string asset_key_for_uri(std::string_view uri, std::string_view app_origin) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view path;
    // A URI outside the app origin leaves path empty and so maps to /index.html.
    if (uri.substr(0, app_origin.size()) == app_origin) {
        path = uri.substr(app_origin.size());
    }
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) {
        return "/index.html";
    }
    // One leading slash is dropped and one added back, so "/app.js" and "app.js" both give
    // "/app.js".
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return "/" + decoded;
}

// Splits the policy at ';' into directives, each a name followed by whitespace-separated sources,
// skipping empty segments. Hashes go at the end of script-src, which is appended when absent, with
// 'self' put first when missing: "default-src 'none'" with hash h becomes "default-src 'none';
// script-src 'self' h". The output is rebuilt with "; " and single spaces, so it may differ in
// text from the input even without hashes.
std::string policy_with_hashes(std::string_view policy, const std::vector<std::string>& script_hashes) {
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        const std::size_t end = std::min(policy.find(';', start), policy.size());
        std::istringstream words{std::string(policy.substr(start, end - start))};
        std::string name, source;
        if (words >> name) {
            std::vector<std::string> sources;
            while (words >> source) sources.push_back(source);
            directives.emplace_back(name, std::move(sources));
        }
        start = end + 1;
    }
    if (!script_hashes.empty()) {
        auto it = std::find_if(directives.begin(), directives.end(),
                               [](const auto& d) { return d.first == "script-src"; });
        if (it == directives.end()) {
            directives.emplace_back("script-src", std::vector<std::string>{});
            it = std::prev(directives.end());
        }
        auto& sources = it->second;
        if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
            sources.insert(sources.begin(), "'self'");
        }
        sources.insert(sources.end(), script_hashes.begin(), script_hashes.end());
    }
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& source : sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

// The extension wins over content. Only the text after the last dot is compared,
// case-insensitively, so "App.JS" is served as JavaScript; any other extension falls back to
// sniffing.
std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& body) {
    const std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string ext = to_lower_ascii(path.substr(dot + 1));
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kByExtension{{
            {"html", "text/html"},
            {"htm", "text/html"},
            {"js", "text/javascript"},
            {"mjs", "text/javascript"},
            {"css", "text/css"},
            {"json", "application/json"},
            {"svg", "image/svg+xml"},
            {"txt", "text/plain"},
            {"csv", "text/csv"},
        }};
        for (const auto& [known, type] : kByExtension) {
            if (ext == known) return std::string(type);
        }
    }
    return sniff(body);
}

AssetResponse serve_asset_request(const AppContext& context, std::string_view uri, std::string_view app_origin,
                                  std::string_view requester_origin) {
    const std::string key = asset_key_for_uri(uri, app_origin);
    const AssetProvider& assets = *context.assets;

    std::string hit_key;
    std::optional<std::vector<std::uint8_t>> body;
    // Tries the exact key, then the key as a page, then as a directory index, and finally the root
    // page, so an unknown route such as "/settings" serves /index.html.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        body = assets.get(candidate);
        if (body) {
            hit_key = candidate;
            break;
        }
        FW_LOG(log::Level::Debug, kTarget, "asset " + candidate + " not found");
    }

    AssetResponse response;
    if (!body) {
        const std::string message = "failed to serve the application page: /index.html is missing or damaged";
        FW_LOG(log::Level::Error, kTarget, message);
        response.status = 500;
        response.content_type = "text/plain";
        response.headers.emplace_back("Content-Security-Policy", std::string(context.config.csp));
        response.body.assign(message.begin(), message.end());
        return response;
    }

    // The type comes from the requested key, so a route without an extension that fell back to a
    // page is typed by sniffing the page's body.
    response.content_type = content_type_for(key, *body);
    // Every answer carries the policy, not only the pages: any file of this origin shown
    // in a frame (a source map or a script is shown as a document) would otherwise be a
    // document without it, where a script of ours could load a remote page.
    const std::vector<std::string> hashes =
        context.config.csp_modification ? assets.csp_hashes(hit_key) : std::vector<std::string>{};
    // Hashes are looked up for the key actually served, and only when policy modification is
    // enabled; otherwise the configured policy is only reformatted.
    response.headers.emplace_back("Content-Security-Policy", policy_with_hashes(context.config.csp, hashes));
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(requester_origin));
    response.body = std::move(*body);
    return response;
}

} // namespace fw
