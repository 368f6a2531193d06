// The built-in application context: every value is a constant of the build.

#include "lib.hpp"

#include "quellor_config.hpp"

#include <whatwg_url/url.hpp>

#include <stdexcept>

namespace quellor {
namespace {

// Splits the configured address into scheme, serialized host, port and path; throws
// std::runtime_error when it does not parse or has no host, as with "mailto:x".
fw::DevServer parse_dev_server(std::string_view text) {
    const auto url = whatwg::parse(text);
    if (!url || !url->host) throw std::runtime_error("the development server address does not parse");
    fw::DevServer server;
    server.scheme = url->scheme;
    server.host = url->host->serialize();
    server.port = url->port.value_or(whatwg::default_port(url->scheme).value_or(0));
    server.path = url->path_string();
    return server;
}

} // namespace

fw::AppContext build_app_context(fw::AssetTable assets) {
    fw::AppContext context;
    fw::Config& config = context.config;
    config.product_name = config::kProductName;
    config.version = config::kVersion;
    config.identifier = config::kIdentifier;
    config.csp = config::kContentSecurityPolicy;
    config.csp_modification = config::kModifyBuiltinPagePolicy;
    // Each throw in this function (address, version, window pattern) leaves no context to return.
    config.dev_server = parse_dev_server(config::kDevServer);
    config.frontend_dist = config::kFrontendDist;
    config.bundle_icons.assign(config::kBundleIcons.begin(), config::kBundleIcons.end());

    context.assets = std::make_unique<fw::EmbeddedAssets>(assets);
    context.default_icon = fw::RawIcon{config::kIconRgba, config::kIconSize, config::kIconSize};

    context.package_info.name = config::kPackageName;
    const auto version = fw::SemVer::parse(config::kVersion);
    if (!version) throw std::runtime_error("the package version does not parse");
    context.package_info.version = *version;
    context.package_info.authors = config::kAuthors;
    context.package_info.description = config::kDescription;
    context.package_info.package_name = config::kCratePackageName;

    // The resolved grants; the application declares no rules for its own commands.
    for (const config::WindowGrant& grant : config::kWindowGrants) {
        // A bad pattern is rejected here, before it is ever stored.
        if (!fw::valid_glob(grant.window_pattern)) throw std::runtime_error("a window pattern does not compile");
        // Grants for the same command append to one list, so every pattern given for it is kept.
        context.access_rules.allowed_local[std::string(grant.command)].push_back(
            fw::CommandGrant{{std::string(grant.window_pattern)}, {}});
    }
    context.access_rules.app_rules_defined = false;
    return context;
}

} // namespace quellor
