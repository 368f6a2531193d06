#pragma once
// Everything the framework must know about an application before building it.

#include "fw/access.hpp"
#include "fw/assets.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct SemVer {
    unsigned long major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
    // Strict "MAJOR.MINOR.PATCH[-pre][+build]"; nothing on any other text.
    static std::optional<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

struct DevServer {
    std::string scheme, host, path;
    std::uint16_t port = 0;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string csp;
    bool csp_modification = true;  // the framework may add 'self', nonces and hashes
    DevServer dev_server;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct RawIcon {
    std::span<const std::uint8_t> rgba;  // borrowed from constant data
    std::uint32_t width = 0, height = 0;
};

struct AppContext {
    Config config;
    std::unique_ptr<AssetProvider> assets;
    RawIcon default_icon;
    PackageInfo package_info;
    AccessRules access_rules;
};

} // namespace fw
