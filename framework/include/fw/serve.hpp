#pragma once
// Turns a request for the application's own scheme into a response from the
// built-in assets. Platform-neutral; the backend only carries the result.

#include "fw/context.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// `app_origin` is the scheme, "://" and host the assets are served under
// (e.g. "app://localhost"); `requester_origin` is the origin of the window asking.
AssetResponse serve_asset_request(const AppContext& context, std::string_view uri,
                                  std::string_view app_origin, std::string_view requester_origin);

// The request path as it is looked up: "/index.html" for the empty path.
std::string asset_key_for_uri(std::string_view uri, std::string_view app_origin);

// The configured policy with 'self' and the script hashes added to script-src.
std::string policy_with_hashes(std::string_view policy, const std::vector<std::string>& script_hashes);

// Content type for a requested path: by extension, else by sniffing the body.
std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& body);

std::string percent_decode_lossy(std::string_view text);

} // namespace fw
