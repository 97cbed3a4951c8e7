// The resolved access table and the decision for a built-in call.
#include "shell/access_table.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tovrel::shell {
namespace {

TEST(AccessTable, HoldsNinetySevenKeysInNineGroupsEachWithOneGrantForMain) {
    const AccessTable& table = launcher_access_table();
    EXPECT_EQ(table.size(), 97U);
    std::map<std::string, int> per_group;
    for (const auto& [key, grants] : table) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        const auto bar = key.find('|');
        ASSERT_NE(bar, std::string::npos) << key;
        ++per_group[key.substr(7, bar - 7)];
        ASSERT_EQ(grants.size(), 1U) << key;
        EXPECT_EQ(grants[0].context, ExecutionContext::local);
        EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
        EXPECT_TRUE(grants[0].webview_patterns.empty());
    }
    const std::map<std::string, int> expected{{"app", 8},   {"event", 4},   {"image", 5},
                                              {"menu", 22}, {"path", 9},    {"resources", 1},
                                              {"tray", 16}, {"webview", 4}, {"window", 28}};
    EXPECT_EQ(per_group, expected);
}

TEST(AccessTable, DecidesBuiltInCalls) {
    struct Case {
        const char* command;
        const char* window;
        bool local;
        const char* refusal; // empty: allowed
    };
    const Case cases[] = {
        {"plugin:event|listen", "main", true, ""},
        {"plugin:event|emit", "main", true, ""},
        {"plugin:app|version", "main", true, ""},
        {"plugin:window|inner_size", "main", true, ""},
        {"plugin:window|internal_toggle_maximize", "main", true, ""},
        {"plugin:window|set_size", "main", true,
         "Command plugin:window|set_size is not allowed: the access table grants it to no window"},
        {"plugin:window|close", "main", true,
         "Command plugin:window|close is not allowed: the access table grants it to no window"},
        {"plugin:opener|open_url", "main", true,
         "Command plugin:opener|open_url is not allowed: the access table grants it to no "
         "window"},
        {"plugin:webview|create_webview_window", "main", true,
         "Command plugin:webview|create_webview_window is not allowed: the access table grants "
         "it to no window"},
        {"plugin:Event|listen", "main", true,
         "Command plugin:Event|listen is not allowed: the access table grants it to no window"},
        {"plugin:event|listen", "mainx", true,
         "Command plugin:event|listen is not allowed from window mainx"},
        {"plugin:event|listen", "main", false,
         "Command plugin:event|listen is not allowed from window main"},
    };
    for (const Case& c : cases) {
        const auto decision = check_access(launcher_access_table(), c.command,
                                           CallSource{c.window, c.window, c.local});
        if (std::string_view(c.refusal).empty()) {
            EXPECT_TRUE(decision.has_value()) << c.command << ": " << decision.error();
        } else {
            ASSERT_FALSE(decision.has_value()) << c.command;
            EXPECT_EQ(decision.error(), c.refusal);
        }
    }
}

TEST(AccessTable, BuiltInNamesAreThePluginForm) {
    EXPECT_TRUE(is_builtin_command("plugin:event|listen"));
    EXPECT_TRUE(is_builtin_command("plugin:opener|open_url"));
    EXPECT_FALSE(is_builtin_command("about"));
    EXPECT_FALSE(is_builtin_command("Plugin:event|listen"));
}

TEST(AccessTable, GlobPatternsMatchWholeLabels) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    const Case cases[] = {
        {"main", "main", true},  {"main", "Main", false}, {"main", "main2", false},
        {"main", "", false},     {"*", "", true},         {"*", "anything", true},
        {"ma?n", "main", true},  {"ma?n", "man", false},  {"m*n", "main", true},
        {"m*n", "mains", false}, {"*ai*", "main", true},  {"a*b*c", "aXbYbc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
    }
}

} // namespace
} // namespace tovrel::shell
