#pragma once
// Which page may call which command: resolved at build time from the
// application's capability declarations.

#include <map>
#include <string>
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

} // namespace fw
