// Access rules: the decision on every command call of a page.

#include "fw/access.hpp"
#include "fw/default_commands.hpp"
#include "lib.hpp"

#include <gtest/gtest.h>

namespace {

using Route = fw::AccessDecision::Route;

// Builds the application context once from the built-in asset table, and every test reads that one
// rule set.
const fw::AccessRules& rules() {
    static const fw::AppContext context = quellor::build_app_context(quellor::built_in_asset_table());
    return context.access_rules;
}

// The default framework groups hold 92 commands in all. Each must carry exactly four grants, one
// per window label in sorted order, with no webview restriction.
TEST(AccessRules, GrantTheDefaultSetToFourWindowsInOrder) {
    const auto& allowed = rules().allowed_local;
    // False means the application has declared no rules for its own commands, so those go to its
    // handler without a grant.
    EXPECT_FALSE(rules().app_rules_defined);
    EXPECT_EQ(allowed.size(), 92u);
    std::size_t expected = 0;
    // The group sizes are summed separately, so a command that was dropped or listed twice would
    // make the two counts differ.
    for (const auto& group : fw::kDefaultCommandGroups) expected += group.commands.size();
    EXPECT_EQ(expected, 92u);
    for (const auto& [command, grants] : allowed) {
        ASSERT_TRUE(command.starts_with("plugin:")) << command;
        ASSERT_EQ(grants.size(), 4u) << command;
        const char* labels[] = {"auth", "main", "settings", "utility"};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(grants[i].window_patterns, std::vector<std::string>{labels[i]}) << command;
            EXPECT_TRUE(grants[i].webview_patterns.empty());
        }
    }
}

// App commands reach the handler from any window, but only on the built-in origin. Plugin commands
// also need a command in the default set and a granted window label; "mainx" fails because labels
// are matched whole.
TEST(AccessRules, DecisionTable) {
    constexpr const char* kBuiltin = "app://localhost/index.html";
    constexpr const char* kDisplay = "app://localhost/index.html#customer-display";
    constexpr const char* kRemote = "http://127.0.0.1:8080/page.html";
    struct Case {
        const char* command;
        const char* window;
        const char* url;
        Route route;
    };
    const Case cases[] = {
        {"read_settings", "main", kBuiltin, Route::AppHandler},
        {"read_settings", "customer_display", kDisplay, Route::AppHandler},
        {"read_settings", "anything", kBuiltin, Route::AppHandler},
        {"no_such_command", "main", kBuiltin, Route::AppHandler}, // the handler answers "not found"
        {"read_settings", "main", kRemote, Route::Refused},
        {"read_settings", "main", "https://localhost/index.html", Route::Refused},
        {"read_settings", "main", "about:blank", Route::Refused},
        {"plugin:window|title", "main", kBuiltin, Route::FrameworkGroup},
        {"plugin:window|title", "settings", kBuiltin, Route::FrameworkGroup},
        {"plugin:window|title", "auth", kBuiltin, Route::FrameworkGroup},
        {"plugin:window|title", "utility", kBuiltin, Route::FrameworkGroup},
        {"plugin:window|title", "customer_display", kDisplay, Route::Refused},
        {"plugin:window|title", "main", kRemote, Route::Refused},
        {"plugin:window|close", "main", kBuiltin, Route::Refused}, // outside the default set
        {"plugin:window|set_position", "settings", kBuiltin, Route::Refused},
        {"plugin:menu|new", "main", kBuiltin, Route::FrameworkGroup},
        {"plugin:app|version", "mainx", kBuiltin, Route::Refused},
    };
    for (const Case& c : cases) {
        // The window label is passed as both the window and the webview label.
        const auto decision = fw::decide_access(rules(), {c.command, c.window, c.window, c.url});
        EXPECT_EQ(decision.route, c.route) << c.command << " from " << c.window << " at " << c.url;
    }
    // A routed plugin command is split at the pipe: "plugin:menu|new" gives group "menu" and
    // command "new".
    const auto group = fw::decide_access(rules(), {"plugin:menu|new", "main", "main", kBuiltin});
    EXPECT_EQ(group.group, "menu");
    EXPECT_EQ(group.group_command, "new");
}

TEST(AccessRules, GlobPatternsAreCheckedAndMatched) {
    // "[]x]" is valid because a ] right after [ is taken as a literal, while "[abc" and "[!" leave
    // a class open and "x\\" ends on a bare escape.
    for (const char* pattern : {"main", "win-*", "[abc]?", "a\\*", "[]x]"}) EXPECT_TRUE(fw::valid_glob(pattern)) << pattern;
    for (const char* pattern : {"[abc", "x\\", "[!"}) EXPECT_FALSE(fw::valid_glob(pattern)) << pattern;

    fw::AccessRules wildcard;
    // One grant with the pattern "pos-*" admits the window "pos-2" but not "main".
    wildcard.allowed_local["plugin:app|name"] = {fw::CommandGrant{{"pos-*"}, {}}};
    EXPECT_EQ(fw::decide_access(wildcard, {"plugin:app|name", "pos-2", "pos-2", "app://localhost/"}).route,
              Route::FrameworkGroup);
    EXPECT_EQ(fw::decide_access(wildcard, {"plugin:app|name", "main", "main", "app://localhost/"}).route, Route::Refused);

    // Once an application declares rules for its own commands, they need a grant too.
    fw::AccessRules declared;
    // Once this flag is set, an app command without a matching grant is refused, as the "other"
    // window shows.
    declared.app_rules_defined = true;
    declared.allowed_local["read_settings"] = {fw::CommandGrant{{"main"}, {}}};
    EXPECT_EQ(fw::decide_access(declared, {"read_settings", "main", "main", "app://localhost/"}).route, Route::AppHandler);
    EXPECT_EQ(fw::decide_access(declared, {"read_settings", "other", "other", "app://localhost/"}).route, Route::Refused);
}

} // namespace
