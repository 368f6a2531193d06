// The application's data and cache directories.

#include "fw/app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    // The previous value is kept before it is overwritten, so the destructor can restore it or
    // unset the variable if it was absent.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Copying is deleted so that each variable is restored exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// An absolute XDG value is used directly with the application id appended. A relative or empty
// value is ignored, and the fallback is $HOME/.cache or $HOME/.local/share. Both variables get the
// same value, so "/var/xdg" yields identical cache and data paths.
TEST(PathResolver, CacheAndDataDirectoriesFollowTheXdgVariables) {
    const ScopedEnv home("HOME", "/home/cashier");
    const fw::PathResolver paths("com.quellor.desktop");
    struct Case {
        std::optional<std::string> xdg;
        std::string cache, data;
    };
    const Case cases[] = {
        {std::nullopt, "/home/cashier/.cache/com.quellor.desktop", "/home/cashier/.local/share/com.quellor.desktop"},
        {"/var/xdg", "/var/xdg/com.quellor.desktop", "/var/xdg/com.quellor.desktop"},
        {"relative", "/home/cashier/.cache/com.quellor.desktop", "/home/cashier/.local/share/com.quellor.desktop"},
        {"", "/home/cashier/.cache/com.quellor.desktop", "/home/cashier/.local/share/com.quellor.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        // Both variables are set for one iteration and restored when it ends, so no case sees
        // another case's settings.
        const ScopedEnv cache("XDG_CACHE_HOME", c.xdg);
        const ScopedEnv data("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(paths.app_cache_dir().value(), c.cache);
        EXPECT_EQ(paths.app_data_dir().value(), c.data);
    }
}

} // namespace
