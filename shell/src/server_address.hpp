#pragma once
// Checking and normalising the store-server address before it is stored.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace quellor {

enum class SettingsError { Missing, Invalid, Insecure };

// Longer than any real store-server address; a longer one (after trimming, or once
// normalised) is Invalid.
inline constexpr std::size_t kMaxServerAddressBytes = 2048;

std::string_view settings_error_text(SettingsError error);

// Exactly "localhost", "127.0.0.1" and "::1".
bool is_loopback_host(std::string_view host);

// Trims Unicode white space, then accepts https addresses and http addresses on a
// loopback host, without user info or query, of at most kMaxServerAddressBytes. The result keeps scheme, host, a
// non-default port and the path without trailing slashes, and is itself accepted unchanged.
std::variant<std::string, SettingsError> normalize_server_address(std::string_view input);

} // namespace quellor
