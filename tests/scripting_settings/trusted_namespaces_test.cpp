/*
 * Checks which namespaces count as trusted and whether workspace mode is on. The trusted list
 * comes from an environment variable, read again at each call, until set_trusted_namespaces stores
 * the server's list, which then replaces it. That store cannot be undone within a process, so the
 * tests that call it do so in a child process and report through its exit code; otherwise the
 * environment tests here could fail depending on run order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "scripting/trusted_namespaces.h"
#include "scripting/workspace_settings.h"

using Names = std::vector<std::string>;

TEST(TrustedNamespaces, ParseNormalises) {
    // Trimming, dropping leading "@" signs and lowercasing turn " @Arcade " and "arcade" into one
    // entry. "MORVIC" folds into the built-in name, which is placed first even for an empty input.
    // Only ASCII letters are lowered, so "Ünïcode" keeps its capital, and "@" alone leaves nothing
    // to add.
    const Names input{" @Arcade ", "@@tools", "", "  ", "arcade", "MORVIC", "@", "Ünïcode", "\xFF"};
    EXPECT_EQ(scripting::parse_namespace_list(input), (Names{"morvic", "arcade", "tools", "Ünïcode"}));
    EXPECT_EQ(scripting::parse_namespace_list(Names{}), (Names{"morvic"}));
}

TEST(TrustedNamespaces, EnvironmentListIsReadAfreshUntilTheServerAnswers) {
    ScopedEnv env("MORVIC_TRUSTED_NAMESPACES", std::nullopt);
    EXPECT_EQ(scripting::trusted_namespaces(), (Names{"morvic"}));
    env.set(" Arcade, @Tools ,arcade,, @@puzzle ,morvic");
    EXPECT_EQ(scripting::trusted_namespaces(), (Names{"morvic", "arcade", "tools", "puzzle"}));
    env.set("");
    EXPECT_EQ(scripting::trusted_namespaces(), (Names{"morvic"}));
    env.set("bad\xFF,arcade");  // not valid text counts as empty
    EXPECT_EQ(scripting::trusted_namespaces(), (Names{"morvic"}));
}

namespace {

// The server's list stays for the rest of the process, so these checks run in a child process
// and end it with their verdict.
[[noreturn]] void server_list_replaces_the_environment() {
    ScopedEnv env("MORVIC_TRUSTED_NAMESPACES", "arcade");
    bool ok = scripting::trusted_namespaces() == Names{"morvic", "arcade"};
    scripting::set_trusted_namespaces(Names{"@Puzzle", "puzzle", " kart "});
    ok = ok && scripting::trusted_namespaces() == Names{"morvic", "puzzle", "kart"};
    ok = ok && !scripting::WorkspaceSettings::is_trusted("@arcade/x");
    ok = ok && scripting::WorkspaceSettings::is_trusted("@KART/x");
    // An empty server list leaves only the built-in namespace, never the environment's.
    scripting::set_trusted_namespaces(Names{});
    ok = ok && scripting::trusted_namespaces() == Names{"morvic"};
    env.set("arcade,kart");
    ok = ok && scripting::trusted_namespaces() == Names{"morvic"};
    // Ends the child at once, without running destructors or returning to the test runner, so the
    // exit code is the only result the parent sees.
    std::_Exit(ok ? 0 : 1);
}

[[noreturn]] void readers_see_whole_lists() {
    const Names first{"morvic", "a", "b"};
    const Names second{"morvic", "c"};
    // Stored before the writer starts, so the reader can never meet the environment's list, which
    // would count as torn.
    scripting::set_trusted_namespaces(first);
    std::atomic<bool> torn{false};
    {
        // The two lists differ in length and content, so a mix of them equals neither. The thread
        // joins when this block closes, before the verdict is read.
        std::jthread writer([&] {
            for (int i = 0; i < 20000; ++i) scripting::set_trusted_namespaces(i % 2 ? first : second);
        });
        for (int i = 0; i < 20000; ++i) {
            const Names seen = scripting::trusted_namespaces();
            if (seen != first && seen != second) torn = true;
        }
    }
    std::_Exit(torn ? 1 : 0);
}

}  // namespace

// GoogleTest runs suites whose names end in "DeathTest" before the others, so the child is started
// before other tests can leave threads running. The empty pattern accepts any error output.
TEST(TrustedNamespacesDeathTest, ServerListReplacesTheEnvironmentForGood) {
    EXPECT_EXIT(server_list_replaces_the_environment(), ::testing::ExitedWithCode(0), "");
}

TEST(TrustedNamespacesDeathTest, ReadersSeeWholeListsWhileWorkersStore) {
    EXPECT_EXIT(readers_see_whole_lists(), ::testing::ExitedWithCode(0), "");
}

TEST(TrustedNamespaces, WorkspaceModeIsPresenceOnly) {
    ScopedEnv env("MORVIC_WORKSPACE_MODE", std::nullopt);
    EXPECT_FALSE(scripting::workspace_mode());
    // Values that read like "off" still turn the mode on, since only the presence of the variable
    // counts.
    for (const char* value : {"", "0", "false", "1"}) {
        env.set(value);
        EXPECT_TRUE(scripting::workspace_mode()) << value;
    }
}
