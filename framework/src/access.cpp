/*
 * Routes a call from a page to the application's handler, to a framework command group, or to
 * refusal. The decision rests on three things: whether the page is built-in content, whether the
 * command carries the "plugin:" prefix, and whether a grant's glob patterns match the call's
 * window or webview label. valid_glob checks a pattern's bracket and escape shape on its own;
 * decide_access asks granted, which matches patterns with fnmatch.
 */
#include "fw/access.hpp"

#include <fnmatch.h>

#include <algorithm>

namespace fw {

// Scans once, tracking whether it is inside a bracket class; a backslash skips the next character
// and fails when none follows. Example "a[!]b]": after '[' the '!' and the leading ']' are
// skipped, so the class closes at the last ']' and the pattern is valid; "a[b" ends inside a class
// and is rejected.
bool valid_glob(std::string_view pattern) {
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (++i >= pattern.size()) return false;
        } else if (!in_class && c == '[') {
            in_class = true;
            if (i + 1 < pattern.size() && (pattern[i + 1] == '!' || pattern[i + 1] == '^')) ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i; // a leading ']' is literal
        } else if (in_class && c == ']') {
            in_class = false;
        }
    }
    return !in_class;
}

bool is_builtin_content(std::string_view page_url) {
    // Our one registered scheme serves the built-in files; its host is always localhost.
    return page_url.starts_with("app:");
}

namespace {

bool glob_matches(const std::string& pattern, std::string_view text) {
    // Flags 0: wildcards also match '/' and a leading '.', so "main*" matches "main/x".
    return fnmatch(pattern.c_str(), std::string(text).c_str(), 0) == 0;
}

// A grant matches when any of its window patterns matches the window label or any of its webview
// patterns matches the webview label.
bool granted(const AccessRules& rules, const CallSite& call, bool builtin) {
    if (!builtin) return false; // no grant is declared for remote origins
    const auto it = rules.allowed_local.find(call.command);
    if (it == rules.allowed_local.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const CommandGrant& grant) {
        return std::any_of(grant.window_patterns.begin(), grant.window_patterns.end(),
                           [&](const std::string& p) { return glob_matches(p, call.window_label); }) ||
               std::any_of(grant.webview_patterns.begin(), grant.webview_patterns.end(),
                           [&](const std::string& p) { return glob_matches(p, call.webview_label); });
    });
}

} // namespace

AccessDecision decide_access(const AccessRules& rules, const CallSite& call) {
    constexpr std::string_view kPrefix = "plugin:";
    const bool builtin = is_builtin_content(call.page_url);
    const bool framework_command = call.command.starts_with(kPrefix);

    // With no app rules declared, built-in pages reach every app command without a grant;
    // "plugin:" commands always need one.
    if (!framework_command && builtin && !rules.app_rules_defined) {
        return {AccessDecision::Route::AppHandler, {}, {}};
    }
    if (granted(rules, call, builtin)) {
        if (!framework_command) return {AccessDecision::Route::AppHandler, {}, {}};
        // Splits at the first '|', e.g. "plugin:window|show" gives group "window" and "show"; a
        // granted framework command without '|' falls through to Refused.
        const std::string_view rest = call.command.substr(kPrefix.size());
        const auto bar = rest.find('|');
        if (bar != std::string_view::npos) {
            return {AccessDecision::Route::FrameworkGroup, std::string(rest.substr(0, bar)),
                    std::string(rest.substr(bar + 1))};
        }
    }
    return {AccessDecision::Route::Refused, {}, {}};
}

} // namespace fw
