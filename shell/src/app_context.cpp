// The built-in application context: every value is a constant of the build.

#include "lib.hpp"

#include "quellor_config.hpp"

#include <stdexcept>

namespace quellor {
namespace {

fw::DevServer parse_dev_server(std::string_view url) {
    // "http://127.0.0.1:5183/": the only form the configuration uses.
    const auto scheme_end = url.find("://");
    const auto host_end = url.find(':', scheme_end + 3);
    const auto path_start = url.find('/', scheme_end + 3);
    if (scheme_end == std::string_view::npos || host_end == std::string_view::npos ||
        path_start == std::string_view::npos || host_end > path_start) {
        throw std::runtime_error("the development server address does not parse");
    }
    fw::DevServer server;
    server.scheme = std::string(url.substr(0, scheme_end));
    server.host = std::string(url.substr(scheme_end + 3, host_end - scheme_end - 3));
    server.port = static_cast<std::uint16_t>(std::stoi(std::string(url.substr(host_end + 1, path_start - host_end - 1))));
    server.path = std::string(url.substr(path_start));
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
        if (!fw::valid_glob(grant.window_pattern)) throw std::runtime_error("a window pattern does not compile");
        context.access_rules.allowed_local[std::string(grant.command)].push_back(
            fw::CommandGrant{{std::string(grant.window_pattern)}, {}});
    }
    context.access_rules.app_rules_defined = false;
    return context;
}

} // namespace quellor
