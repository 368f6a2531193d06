/*
 * Resolves the application's per-user cache and data directories named by the identifier. On macOS
 * they sit under ~/Library; elsewhere they come from the XDG variables, falling back to ~/.cache
 * and ~/.local/share. No directory is created here.
 */
#include "fw/app.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fw {
namespace {

// HOME wins when set and non-empty; otherwise the password entry of the real user id; with
// neither, callers return "unknown path".
std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home);
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

} // namespace

Result<std::filesystem::path> PathResolver::app_cache_dir() const {
#if defined(__APPLE__)
    const auto home = home_dir();
    if (!home) return Error{"unknown path"};
    return *home / "Library" / "Caches" / identifier_;
#else
    // XDG base directories: only an absolute XDG_CACHE_HOME counts.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / identifier_;
    }
    const auto home = home_dir();
    if (!home) return Error{"unknown path"};
    return *home / ".cache" / identifier_;
#endif
}

Result<std::filesystem::path> PathResolver::app_data_dir() const {
#if defined(__APPLE__)
    const auto home = home_dir();
    if (!home) return Error{"unknown path"};
    return *home / "Library" / "Application Support" / identifier_;
#else
    // XDG base directories: only an absolute XDG_DATA_HOME counts.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / identifier_;
    }
    const auto home = home_dir();
    if (!home) return Error{"unknown path"};
    return *home / ".local" / "share" / identifier_;
#endif
}

} // namespace fw
