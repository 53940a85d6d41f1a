// The active mod's summary for the sharing window and the pick-up of a mod
// whose folder moved under a new name.
#include <gtest/gtest.h>

#include "editor/active_mod.h"
#include "mod_host.h"

namespace {

// Two mods on disk, the folder "alpha" with two files and the single file "beta.rn", with an
// editor over the same mods folder. The host is declared before the editor because members are
// built in that order and the editor's path comes from the host's root.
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
    // Preview is cleared on each tab before another file is opened, as the test goes by position
    // and needs alpha/mod.rn to stay at 0 and beta.rn at 1.
    h.editor.tabs[1].preview = false;
    h.editor.active = 0;
    // The whole summary is compared, so name, flags and hash must all be as they were with one tab
    // open.
    EXPECT_EQ(editor::active_mod_summary(h.editor), first);
    // Only the tab's text grows, not its saved_text, and this difference is what makes the summary
    // unsaved.
    h.editor.tabs[0].text += "// more\n";
    const auto edited = editor::active_mod_summary(h.editor);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->unsaved);
    EXPECT_NE(edited->tabs_hash, first->tabs_hash);

    // A second tab of the same mod counts too.
    h.editor.tabs[0].text = h.editor.tabs[0].saved_text;
    ASSERT_TRUE(h.editor.open_file(h.mods("alpha/notes.txt")));
    h.editor.active = 0;
    // The first tab's text was put back above, so the new hash can come only from the notes.txt
    // tab.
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
    // The file lies inside the mods folder but directly at its top, so being under that folder is
    // not enough to give a summary.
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
    // The test renames the folder and fills in the finished move itself, so pick_up_mod_move is
    // tested without a cloud job. The move holds the old and new names and both full paths.
    e.cloud.finished_move = cloud::ModFolderMove{"game", "quest", host.root / "mods/game", host.root / "mods/quest"};
    // A scan time is set first, so finding it empty afterwards proves that the pick-up cleared it.
    host.runner->last_scan = std::chrono::steady_clock::now();
    editor::pick_up_mod_move(e, *host.runner, host.world);

    EXPECT_FALSE(e.cloud.finished_move);
    // The part of the path up to the moved folder is replaced and the rest kept: game/mod.rn
    // becomes quest/mod.rn, and the tab in "other" keeps its path.
    EXPECT_EQ(e.tabs[0].path, host.root / "mods/quest/mod.rn");
    EXPECT_EQ(e.tabs[1].path, host.root / "mods/other/mod.rn");
    EXPECT_FALSE(host.runner->last_scan);  // rescans next update
    ASSERT_TRUE(host.runner->settings);
    EXPECT_EQ(host.runner->settings->experience, "quest");

    // Nothing waits: a second pick-up does nothing.
    editor::pick_up_mod_move(e, *host.runner, host.world);
    EXPECT_EQ(e.tabs[0].path, host.root / "mods/quest/mod.rn");
}
