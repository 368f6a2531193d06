// Turns the web build's output folder into the built-in asset table:
//   asset_pack <front-end folder> <output.cpp>
// Every file is stored Brotli-compressed under its path with a leading "/".
// The policy hashes list every script as served: chunks the page preloads,
// then chunks loaded on demand, then the page's entry modules.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string compress(const std::string& data) {
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string csp_hash(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha-256 failed");
    }
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
    encoded.resize(static_cast<std::size_t>(written));
    return "'sha256-" + encoded + "'";
}

std::string attribute(const std::string& attributes, const std::string& name) {
    const std::regex pattern("\\b" + name + "\\s*=\\s*\"([^\"]*)\"", std::regex::icase);
    std::smatch match;
    return std::regex_search(attributes, match, pattern) ? match[1].str() : std::string();
}

struct Page {
    std::vector<std::string> entry_scripts, preloads, inline_hashes;
};

Page read_page(const std::string& html) {
    Page page;
    static const std::regex script(R"(<script\b([^>]*)>([\s\S]*?)</script\s*>)", std::regex::icase);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1].str();
        const std::string src = attribute(attributes, "src");
        if (!src.empty()) page.entry_scripts.push_back(src);
        else page.inline_hashes.push_back(csp_hash((*it)[2].str()));
    }
    static const std::regex link(R"(<link\b([^>]*)>)", std::regex::icase);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1].str();
        if (attribute(attributes, "rel") == "modulepreload") page.preloads.push_back(attribute(attributes, "href"));
    }
    return page;
}

std::string cpp_literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: asset_pack <front-end folder> <output.cpp>\n";
        return 2;
    }
    try {
        const fs::path root = argv[1];
        if (!fs::is_regular_file(root / "index.html")) {
            throw std::runtime_error(root.string() + " holds no index.html: build the web application first");
        }
        std::map<std::string, std::string> files; // key -> decoded content, in byte order of keys
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            files.emplace("/" + fs::relative(entry.path(), root).generic_string(), read_file(entry.path()));
        }

        std::vector<std::string> preloaded, on_demand, entries;
        std::map<std::string, std::vector<std::string>> page_hashes;
        std::vector<std::string> referenced;
        for (const auto& [key, content] : files) {
            if (!key.ends_with(".html")) continue;
            const Page page = read_page(content);
            page_hashes[key] = page.inline_hashes;
            for (const auto& src : page.preloads) preloaded.push_back(src), referenced.push_back(src);
            for (const auto& src : page.entry_scripts) entries.push_back(src), referenced.push_back(src);
        }
        for (const auto& [key, content] : files) {
            const bool script = key.ends_with(".js") || key.ends_with(".mjs");
            if (script && std::find(referenced.begin(), referenced.end(), key) == referenced.end()) {
                on_demand.push_back(key);
            }
        }
        std::vector<std::string> hashes;
        for (const auto* group : {&preloaded, &on_demand, &entries}) {
            for (const auto& key : *group) {
                const auto it = files.find(key);
                if (it == files.end()) throw std::runtime_error("the page refers to a missing script " + key);
                hashes.push_back(csp_hash(it->second));
            }
        }

        std::ostringstream out;
        out << "// Generated by asset_pack from the web build. Do not edit.\n"
               "#include \"fw/assets.hpp\"\n\nnamespace {\n";
        std::size_t index = 0;
        for (const auto& [key, content] : files) {
            const std::string stored = compress(content);
            out << "// " << key << ": " << content.size() << " bytes, " << stored.size() << " stored\n";
            out << "alignas(16) constexpr unsigned char file_" << index++ << "[] = {";
            for (std::size_t i = 0; i < stored.size(); ++i) {
                out << (i % 40 == 0 ? "\n" : "") << static_cast<unsigned>(static_cast<unsigned char>(stored[i])) << ',';
            }
            out << "};\n";
        }
        out << "constexpr fw::EmbeddedFile kFiles[] = {\n";
        index = 0;
        for (const auto& [key, content] : files) {
            out << "    {" << cpp_literal(key) << ", {file_" << index << ", sizeof file_" << index << "}},\n";
            ++index;
        }
        out << "};\nconstexpr std::string_view kScriptHashes[] = {\n";
        for (const auto& hash : hashes) out << "    " << cpp_literal(hash) << ",\n";
        out << "};\n";
        std::size_t page_index = 0;
        for (const auto& [page, list] : page_hashes) {
            out << "constexpr std::string_view kPage" << page_index++ << "[] = {";
            for (const auto& hash : list) out << cpp_literal(hash) << ", ";
            out << "\"\"};\n"; // a trailing empty entry keeps the array non-empty; it is cut off below
        }
        out << "constexpr fw::PageHashes kPageHashes[] = {\n";
        page_index = 0;
        for (const auto& [page, list] : page_hashes) {
            out << "    {" << cpp_literal(page) << ", {kPage" << page_index++ << ", " << list.size() << "}},\n";
        }
        out << "};\n} // namespace\n\nnamespace quellor {\n"
               "fw::AssetTable built_in_asset_table() { return {kFiles, kScriptHashes, kPageHashes}; }\n"
               "} // namespace quellor\n";

        const fs::path target = argv[2];
        fs::create_directories(target.parent_path());
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file) throw std::runtime_error("cannot write " + target.string());
    } catch (const std::exception& error) {
        std::cerr << "asset_pack: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
