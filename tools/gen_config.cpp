// Turns the configuration folder into C++ constants at build time:
//   gen_config <config.json> <capabilities folder> <output header>
// Refuses a configuration with a missing or mistyped value, so a broken
// configuration stops the build instead of the program.

#include "icon.hpp"

#include "fw/access.hpp"
#include "fw/default_commands.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using nlohmann::json;

std::string cpp_string(const std::string& text) {
    std::ostringstream out;
    out << "std::string_view{\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out << '\\' << c;
        else if (c < 0x20 || c >= 0x7f) out << "\\" << std::oct << ((c >> 6) & 7) << ((c >> 3) & 7) << (c & 7) << std::dec;
        else out << c;
    }
    out << "\", " << text.size() << "}";
    return out.str();
}

const json& require(const json& object, const char* key, json::value_t type) {
    if (!object.is_object() || !object.contains(key)) throw std::runtime_error(std::string("missing key `") + key + "`");
    const json& value = object.at(key);
    if (value.type() != type && !(type == json::value_t::number_unsigned && value.is_number_integer())) {
        throw std::runtime_error(std::string("key `") + key + "` has the wrong type");
    }
    return value;
}

std::string text(const json& object, const char* key) { return require(object, key, json::value_t::string).get<std::string>(); }

// One (command, window pattern) row per grant: capabilities in identifier order,
// and within each the commands of the permission sets it names.
std::vector<std::pair<std::string, std::string>> resolve_capabilities(const std::filesystem::path& folder) {
    std::vector<json> capabilities;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        capabilities.push_back(json::parse(in));
    }
    std::sort(capabilities.begin(), capabilities.end(),
              [](const json& a, const json& b) { return text(a, "identifier") < text(b, "identifier"); });
    std::vector<std::pair<std::string, std::string>> grants;
    for (const json& capability : capabilities) {
        const std::string id = text(capability, "identifier");
        if (!require(capability, "local", json::value_t::boolean).get<bool>()) {
            throw std::runtime_error(id + ": only grants to built-in content are supported");
        }
        for (const json& permission : require(capability, "permissions", json::value_t::array)) {
            if (permission != "core:default") {
                throw std::runtime_error(id + ": unknown permission " + permission.dump());
            }
            for (const auto& group : fw::kDefaultCommandGroups) {
                for (std::string_view command : group.commands) {
                    for (const json& window : require(capability, "windows", json::value_t::array)) {
                        const std::string pattern = window.get<std::string>();
                        if (!fw::valid_glob(pattern)) throw std::runtime_error(id + ": bad window pattern " + pattern);
                        grants.emplace_back("plugin:" + std::string(group.name) + "|" + std::string(command), pattern);
                    }
                }
            }
        }
    }
    // Group rows by command, keeping the capability order within each command.
    std::stable_sort(grants.begin(), grants.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return grants;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: gen_config <config.json> <capabilities folder> <output.hpp>\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const json config = json::parse(in);
        const json& package = require(config, "package", json::value_t::object);
        const json& security = require(config, "security", json::value_t::object);
        const json& bundle = require(config, "bundle", json::value_t::object);
        if (!require(config, "windows", json::value_t::array).empty()) {
            throw std::runtime_error("windows are created by code; the configuration declares none");
        }

        std::ostringstream out;
        out << "// Generated from the configuration folder at build time. Do not edit.\n"
               "#pragma once\n#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
               "namespace quellor::config {\n";
        out << "inline constexpr std::string_view kProductName = " << cpp_string(text(config, "product_name")) << ";\n";
        out << "inline constexpr std::string_view kVersion = " << cpp_string(text(config, "version")) << ";\n";
        out << "inline constexpr std::string_view kIdentifier = " << cpp_string(text(config, "identifier")) << ";\n";
        out << "inline constexpr std::string_view kPackageName = " << cpp_string(text(package, "name")) << ";\n";
        out << "inline constexpr std::string_view kCratePackageName = " << cpp_string(text(package, "package_name"))
            << ";\n";
        out << "inline constexpr std::string_view kAuthors = " << cpp_string(text(package, "authors")) << ";\n";
        out << "inline constexpr std::string_view kDescription = " << cpp_string(text(package, "description")) << ";\n";
        out << "inline constexpr std::string_view kContentSecurityPolicy = " << cpp_string(text(security, "csp"))
            << ";\n";
        out << "inline constexpr bool kModifyBuiltinPagePolicy = "
            << (require(security, "modify_builtin_page_policy", json::value_t::boolean).get<bool>() ? "true" : "false")
            << ";\n";
        out << "inline constexpr std::string_view kDevServer = " << cpp_string(text(config, "dev_server")) << ";\n";
        out << "inline constexpr std::string_view kFrontendDist = " << cpp_string(text(config, "frontend_dist"))
            << ";\n";
        const json& icons = require(bundle, "icons", json::value_t::array);
        out << "inline constexpr std::array<std::string_view, " << icons.size() << "> kBundleIcons{{";
        for (const json& icon : icons) out << cpp_string(icon.get<std::string>()) << ", ";
        out << "}};\n";

        const auto grants = resolve_capabilities(argv[2]);
        out << "struct WindowGrant {\n    std::string_view command, window_pattern;\n};\n";
        out << "inline constexpr std::array<WindowGrant, " << grants.size() << "> kWindowGrants{{\n";
        for (const auto& [command, window] : grants) out << "    {" << cpp_string(command) << ", " << cpp_string(window) << "},\n";
        out << "}};\n";

        const auto pixels = quellor::tools::draw_book_icon();
        out << "inline constexpr std::uint32_t kIconSize = " << quellor::tools::kIconSize << ";\n";
        out << "inline constexpr std::array<std::uint8_t, " << pixels.size() << "> kIconRgba{{";
        for (std::size_t i = 0; i < pixels.size(); ++i) out << (i % 32 == 0 ? "\n" : "") << int(pixels[i]) << ",";
        out << "}};\n} // namespace quellor::config\n";

        std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& error) {
        std::cerr << "gen_config: " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
