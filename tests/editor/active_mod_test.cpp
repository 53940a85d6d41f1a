// The active mod's summary for the sharing window, its SipHash-1-3, and the pick-up of a mod
// whose folder moved under a new name.
#include <gtest/gtest.h>

#include "editor/active_mod.h"
#include "editor/sip_hash.h"
#include "mod_host.h"

TEST(SipHash13, MatchesAnIndependentComputation) {
    // From python3 3.11, whose hash of non-empty bytes is SipHash-1-3 under zero keys with
    // PYTHONHASHSEED=0: hex(hash(b) & 0xFFFFFFFFFFFFFFFF).
    std::string counting;
    for (int i = 0; i < 64; ++i) counting.push_back(char(i));
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"a", 0x407448d2b89b1813},
        {"abc", 0xc03bc3a0042630f2},
        {"1234567", 0xa33d651594fdae81},  // one byte short of a word
        {"12345678", 0x3489982430560a87},  // exactly one word
        {"123456789", 0x0fbc0f0007965fcf},
        {"Morvic mods/alpha/mod.rn", 0x3568f04b1ca08ba1},
        {counting, 0x75e05fd5bbc870c6},
        {std::string("\xff\x00\xfe", 3), 0x2410ecd83947efb2},
        {"\u00e9\U0001F3AE", 0x4d361afe071c34c3},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(editor::sip_hash13(bytes), expected) << bytes;
}

namespace {

struct SummaryHarness {
    ModHost host;
    editor::Editor editor{host.root / "mods"};

    SummaryHarness() {
        host.write_mod("alpha/mod.rn", "pub fn init() { {} }\n");
        host.write_mod("alpha/notes.txt", "a\n");
        host.write_mod("beta.rn", "pub fn init() { {} }\n");
        host.start();
        editor.recheck_disk(*host.runner, editor::Clock::now());
    }
    std::filesystem::path mods(std::string_view rel) const { return host.root / "mods" / rel; }
};

}  // namespace

TEST(ActiveModSummary, HashesTheActiveModsTabsOnly) {
    SummaryHarness h;
    EXPECT_FALSE(editor::active_mod_summary(h.editor));  // no tab

    ASSERT_TRUE(h.editor.open_file(h.mods("alpha/mod.rn")));
    const auto first = editor::active_mod_summary(h.editor);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "alpha");
    EXPECT_TRUE(first->is_folder);
    EXPECT_FALSE(first->unsaved);

    // A tab of another mod changes nothing; an edit of this mod's tab changes the hash.
    h.editor.tabs[0].preview = false;
    ASSERT_TRUE(h.editor.open_file(h.mods("beta.rn")));
    h.editor.tabs[1].preview = false;
    h.editor.active = 0;
    EXPECT_EQ(editor::active_mod_summary(h.editor), first);
    h.editor.tabs[0].text += "// more\n";
    const auto edited = editor::active_mod_summary(h.editor);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->unsaved);
    EXPECT_NE(edited->tabs_hash, first->tabs_hash);

    // A second tab of the same mod counts too.
    h.editor.tabs[0].text = h.editor.tabs[0].saved_text;
    ASSERT_TRUE(h.editor.open_file(h.mods("alpha/notes.txt")));
    h.editor.active = 0;
    EXPECT_NE(editor::active_mod_summary(h.editor)->tabs_hash, first->tabs_hash);

    // A single-file mod holds only its own file.
    h.editor.active = 1;
    const auto single = editor::active_mod_summary(h.editor);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->name, "beta");
    EXPECT_FALSE(single->is_folder);
}

TEST(ActiveModSummary, NoneForAFileOutsideEveryMod) {
    SummaryHarness h;
    h.host.root.write("mods/loose.txt", "x\n");
    ASSERT_TRUE(h.editor.open_file(h.mods("loose.txt")));
    EXPECT_FALSE(editor::active_mod_summary(h.editor));
}

TEST(ModMove, TabsFollowAndTheExperienceKeepsRunning) {
    ModHost host;
    host.write_mod("game/morvic.md", "---\ntitle: Game\nmods: *mine\n---\n");
    host.write_mod("game/mod.rn", "pub fn init() { {} }\n");
    host.write_mod("other/mod.rn", "pub fn init() { {} }\n");
    host.start();
    editor::Editor e(host.root / "mods");
    host.runner->switch_experience(host.world, "game");
    host.frame();
    ASSERT_TRUE(host.runner->settings);
    ASSERT_EQ(host.runner->settings->experience, "game");
    ASSERT_TRUE(e.open_file(host.root / "mods/game/mod.rn"));
    e.tabs[0].preview = false;
    ASSERT_TRUE(e.open_file(host.root / "mods/other/mod.rn"));

    std::filesystem::rename(host.root / "mods/game", host.root / "mods/quest");
    e.cloud.finished_move = cloud::ModFolderMove{"game", "quest", host.root / "mods/game", host.root / "mods/quest"};
    host.runner->last_scan = std::chrono::steady_clock::now();
    editor::pick_up_mod_move(e, *host.runner, host.world);

    EXPECT_FALSE(e.cloud.finished_move);
    EXPECT_EQ(e.tabs[0].path, host.root / "mods/quest/mod.rn");
    EXPECT_EQ(e.tabs[1].path, host.root / "mods/other/mod.rn");
    EXPECT_FALSE(host.runner->last_scan);  // rescans next update
    ASSERT_TRUE(host.runner->settings);
    EXPECT_EQ(host.runner->settings->experience, "quest");

    // Nothing waits: a second pick-up does nothing.
    editor::pick_up_mod_move(e, *host.runner, host.world);
    EXPECT_EQ(e.tabs[0].path, host.root / "mods/quest/mod.rn");
}
