#pragma once
// Which page may call which command: resolved at build time from the
// application's capability declarations, decided by the framework on every call.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct CommandGrant {
    std::vector<std::string> window_patterns;   // glob patterns over window labels
    std::vector<std::string> webview_patterns;  // glob patterns over webview labels
};

struct AccessRules {
    // Command name -> grants for built-in content. Remote origins get no grant here.
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_local;
    bool app_rules_defined = false;
};

// True when `pattern` is a well-formed glob (balanced brackets, no trailing escape).
bool valid_glob(std::string_view pattern);

struct CallSite {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    std::string_view page_url;
};

struct AccessDecision {
    enum class Route { AppHandler, FrameworkGroup, Refused } route;
    std::string group;         // for FrameworkGroup
    std::string group_command; // for FrameworkGroup
};

// Built-in content: the application's own origin (app://localhost), or any URL of
// one of its registered schemes.
bool is_builtin_content(std::string_view page_url);

AccessDecision decide_access(const AccessRules& rules, const CallSite& call);

} // namespace fw
