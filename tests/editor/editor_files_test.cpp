// Opening, saving and deleting files in the editor, over a mods folder of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "mod_host.h"

namespace fs = std::filesystem;

namespace {

// Runs the editor against real files in a temporary mods folder, with a started mod host whose
// runner is passed to saving and deleting. Results are checked in three places: the tabs, the
// status line and the disk.
class EditorFiles : public ::testing::Test {
protected:
    void SetUp() override { host.start(); }

    fs::path mods() const { return host.root / "mods"; }
    // The placeholder lets a test state that no message was set, as with a success or an ignored
    // call.
    std::string status() const { return editor.status ? editor.status->text : "<none>"; }

    ModHost host;
    editor::Editor editor{host.root / "mods"};
};

TEST_F(EditorFiles, OpensTextAndRefusesWhatIsNoText) {
    const std::string mib(editor::Editor::kMaxEditableBytes, 'a');
    host.write_mod("big/exact.txt", mib);
    host.write_mod("big/over.txt", mib + "b");
    // The NUL sits one byte past the limit, so the part that would be shown has none. The file
    // must be refused all the same.
    host.write_mod("big/late_nul.txt", mib + std::string(1, '\0'));
    // One byte short of the limit plus two bad bytes makes the file one byte too long. The cut
    // leaves a single bad byte at the end, shown as the replacement character.
    host.write_mod("big/over_bad.txt", std::string(editor::Editor::kMaxEditableBytes - 1, 'a') + "\xff\xfe");
    host.write_mod("g/nul.rn", std::string("a\0b", 3));
    // A lone 0xE9 is not valid UTF-8. A file within the limit is refused for it, unlike the cut
    // read-only one above, where replaced characters can't be saved back.
    host.write_mod("g/latin1.rn", "caf\xe9\n");
    host.write_mod("g/crlf.rn", "a\r\nb\r\n");

    ASSERT_TRUE(editor.open_file(mods() / "big/exact.txt"));
    EXPECT_FALSE(editor.tabs.back().read_only);
    EXPECT_EQ(editor.tabs.back().text.size(), mib.size());
    // Pins the tab, otherwise the next file opened would take its place and the final count of
    // three would be wrong.
    editor.tabs.back().preview = false;
    ASSERT_TRUE(editor.open_file(mods() / "big/over.txt"));
    EXPECT_TRUE(editor.tabs.back().read_only);
    EXPECT_EQ(editor.tabs.back().text, mib);
    editor.tabs.back().preview = false;
    ASSERT_TRUE(editor.open_file(mods() / "big/over_bad.txt"));
    EXPECT_TRUE(editor.tabs.back().text.ends_with("\xef\xbf\xbd")) << "the cut file shows replacement characters";
    EXPECT_EQ(status(), "<none>") << "success leaves the status alone";

    for (const char* refused : {"big/late_nul.txt", "g/nul.rn", "g/latin1.rn"}) {
        // Cleared in each round, so the message checked belongs to this file and not to the one
        // before.
        editor.status.reset();
        EXPECT_FALSE(editor.open_file(mods() / refused)) << refused;
        EXPECT_EQ(status(), "That's not a text file") << refused;
        EXPECT_TRUE(editor.status->is_error);
    }
    EXPECT_FALSE(editor.open_file(mods() / "g/missing.rn"));
    EXPECT_EQ(status(), "Couldn't open: No such file or directory");
    EXPECT_FALSE(editor.open_file(mods() / "g"));
    EXPECT_EQ(status(), "Couldn't open: Is a directory");
    // The length of 11 keeps the NUL and the "x" after it. Cut at the NUL the name would be that
    // of an existing file, so the path has to be refused before it gets that far.
    EXPECT_FALSE(editor.open_file(mods() / std::string("g/crlf.rn\0x", 11)));
    EXPECT_EQ(status(), "Couldn't open: Invalid argument");

    ASSERT_TRUE(editor.open_file(mods() / "g/crlf.rn"));
    EXPECT_EQ(editor.tabs.back().text, "a\nb\n");
    // The tabs are exact.txt, over.txt and crlf.rn. The tab of over_bad.txt was never pinned and
    // gave way.
    EXPECT_EQ(editor.tabs.size(), 3u) << "the cut preview tab made room";
}

TEST_F(EditorFiles, APreviewTabIsReplacedUntilItIsEditedOrSaved) {
    host.write_mod("m/a.rn", "a\n");
    host.write_mod("m/b.rn", "b\n");
    host.write_mod("m/c.rn", "c\n");
    editor.open_file(mods() / "m/a.rn");
    editor.open_file(mods() / "m/b.rn");
    ASSERT_EQ(editor.tabs.size(), 1u);
    EXPECT_EQ(editor.tabs[0].path, mods() / "m/b.rn");
    // The edit alone protects the tab: its preview flag is untouched, yet the next file opens
    // beside it.
    editor.tabs[0].text += "edit\n";
    editor.open_file(mods() / "m/c.rn");
    ASSERT_EQ(editor.tabs.size(), 2u);
    EXPECT_EQ(editor.active, 1u);
    editor.open_file(mods() / "m/b.rn");
    EXPECT_EQ(editor.active, 0u) << "an open file only gets its tab back";
    // Opening the file again doesn't read it from disk, so the unsaved line survives.
    EXPECT_EQ(editor.tabs[0].text, "b\nedit\n");

    editor.save_tab(0, *host.runner);
    EXPECT_EQ(host.root.read("mods/m/b.rn"), "b\nedit\n");
    EXPECT_EQ(status(), "Saved b.rn");
    EXPECT_FALSE(editor.tabs[0].preview);
    EXPECT_FALSE(editor.tabs[0].modified());
    EXPECT_TRUE(editor.cloud.sync_scan_needed);
    EXPECT_EQ(editor.session_changes, (std::vector<editor::SessionChange>{{mods() / "m/b.rn", false}}));
    EXPECT_TRUE(editor.confirm_quit()) << "every tab is saved";
}

TEST_F(EditorFiles, SavingReportsTheReasonAndSkipsReadOnlyTabs) {
    host.write_mod("m/a.rn", "a\n");
    editor.open_file(mods() / "m/a.rn");
    editor.tabs[0].text = "changed\n";
    editor.tabs[0].read_only = true;
    editor.save_tab(0, *host.runner);
    // Index 7 is past the only tab and is ignored without a message, like the read-only tab before
    // it.
    editor.save_tab(7, *host.runner);
    EXPECT_EQ(status(), "<none>");
    EXPECT_EQ(host.root.read("mods/m/a.rn"), "a\n");

    editor.tabs[0].read_only = false;
    // Saving doesn't recreate a missing folder, so removing it makes the write fail.
    fs::remove_all(mods() / "m");
    editor.save_tab(0, *host.runner);
    EXPECT_EQ(status(), "Couldn't save: No such file or directory");
    EXPECT_TRUE(editor.tabs[0].modified()) << "a failed save keeps the edits unsaved";
    // Besides returning false, this call brings the editor up and leaves the question to the user
    // in `confirm`.
    EXPECT_FALSE(editor.confirm_quit());
    EXPECT_TRUE(editor.shown);
    EXPECT_TRUE(std::holds_alternative<editor::ConfirmQuit>(editor.confirm));
}

TEST_F(EditorFiles, DeletingMovesIntoTheTrashAndClosesTabsByWholeNames) {
    host.write_mod("foo/a.rn", "a\n");
    host.write_mod("foo/deep/b.rn", "b\n");
    host.write_mod("foo2/c.rn", "c\n");
    host.write_mod("keep/d.rn", "d\n");
    host.write_mod("keep/sub/e.rn", "e\n");
    for (const char* file : {"foo2/c.rn", "foo/a.rn", "foo/deep/b.rn"}) {
        editor.open_file(mods() / file);
        // The edit keeps each tab from being replaced by the next file, and shows later that
        // deleting closes modified tabs too.
        editor.tabs[editor.active].text += "unsaved";
    }
    editor.active = 0;
    editor.trash_file(mods() / "foo", *host.runner);
    EXPECT_EQ(status(), "Deleted foo (a copy is in mods/.trash)");
    ASSERT_EQ(editor.tabs.size(), 1u) << "the tabs inside foo close, unsaved or not";
    // Names are compared as whole path parts: "foo" covers foo/a.rn and foo/deep/b.rn but not
    // foo2/c.rn, although that path starts with the same letters.
    EXPECT_EQ(editor.tabs[0].path, mods() / "foo2/c.rn");
    EXPECT_FALSE(fs::exists(mods() / "foo"));
    const fs::directory_iterator seconds(mods() / ".trash");
    // There has been one deletion, so the trash holds a single folder, and below it the old path
    // relative to the mods folder is kept.
    const fs::path stamp = seconds->path();
    EXPECT_EQ(host.root.read(fs::relative(stamp / "foo/deep/b.rn", host.root.path()).string()), "b\n");

    // The emptied folders above go, but never the mods folder itself.
    editor.save_tab(0, *host.runner);
    // Takes the last file out of keep/sub, so that folder goes as well, while keep stays because
    // d.rn is still in it.
    editor.trash_file(mods() / "keep/sub/e.rn", *host.runner);
    EXPECT_FALSE(fs::exists(mods() / "keep/sub"));
    EXPECT_TRUE(fs::exists(mods() / "keep/d.rn"));
    editor.trash_file(mods() / "keep/d.rn", *host.runner);
    editor.trash_file(mods() / "foo2/c.rn", *host.runner);
    EXPECT_TRUE(fs::is_directory(mods()));
    EXPECT_FALSE(fs::exists(mods() / "keep"));
    EXPECT_TRUE(editor.tabs.empty());
    // The save of foo2/c.rn had been noted as a change before the later deletions. Deleting the
    // file replaces that entry, and the new one stands at the end.
    const std::vector<editor::SessionChange> expected = {
        {mods() / "foo", true}, {mods() / "keep/sub/e.rn", true}, {mods() / "keep/d.rn", true},
        {mods() / "foo2/c.rn", true}};
    EXPECT_EQ(editor.session_changes, expected) << "save then delete leaves the one deletion";

    editor.status.reset();
    editor.trash_file(host.root / "saves", *host.runner);
    // This path begins with the mods folder and leaves it again through "..", so comparing the
    // beginning alone would let it pass.
    editor.trash_file(mods() / "../saves", *host.runner);
    editor.trash_file(mods(), *host.runner);
    EXPECT_EQ(status(), "<none>") << "paths outside the mods folder are ignored";
    EXPECT_TRUE(fs::exists(host.root / "saves"));
}

TEST_F(EditorFiles, ASecondDeleteOfOnePathInOneSecondKeepsBothCopies) {
    for (const char* text : {"first\n", "second\n"}) {
        host.write_mod("m/a.rn", text);
        // The second file keeps the folder m from being emptied and removed along with a.rn.
        host.write_mod("m/keep.rn", "");
        editor.trash_file(mods() / "m/a.rn", *host.runner);
    }
    std::vector<std::string> kept;
    for (const auto& entry : fs::recursive_directory_iterator(mods() / ".trash"))
        if (entry.is_regular_file()) kept.push_back(*base::read_file(entry.path()));
    // Directory iteration has no fixed order, so the texts are sorted before they are compared.
    std::ranges::sort(kept);
    EXPECT_EQ(kept, (std::vector<std::string>{"first\n", "second\n"}));
}

TEST(EditorListing, SortsFoldersFirstThenByLowerCaseAndSkipsHiddenNamesAndLinks) {
    TempFolder root;
    root.write("b.rn", "");
    root.write("A.rn", "");
    root.write("Édith.rn", "");
    root.write("ab.rn", "");
    root.write("zz/x.rn", "");
    root.write("Lib/y.rn", "");
    root.write(".trash/1/z.rn", "");
    root.write("zz/bad\xff.rn", "");
    // The link points back at the root, and following it would never come to an end.
    fs::create_directory_symlink(root.path(), root / "zz/loop");
    std::vector<std::string> names;
    for (const editor::DirEntry& entry : editor::list_dir_sorted(root.path())) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Lib", "zz", "A.rn", "ab.rn", "b.rn", "Édith.rn"}));
    // Index 1 is zz, after Lib. The children are copied because the listing they belong to is a
    // temporary that is gone after this statement.
    const std::vector<editor::DirEntry> zz = *editor::list_dir_sorted(root.path())[1].children;
    ASSERT_EQ(zz.size(), 3u);
    EXPECT_EQ(zz[0].name, "bad\xef\xbf\xbd.rn") << "a name that is no UTF-8 gets a replacement character";
    // The link is listed by name, but in between the files and without children. list_mod_files()
    // below leaves it out altogether.
    EXPECT_EQ(zz[1].name, "loop");
    EXPECT_FALSE(zz[1].children) << "a link to a folder is not followed";

    std::vector<std::string> files;
    editor::list_mod_files(root.path(), root.path(), files);
    // This list is in byte order, unlike the listing above: "Lib/y.rn" comes before "ab.rn"
    // because capitals sort before small letters, and "Édith.rn" comes last because its first byte
    // lies above ASCII.
    EXPECT_EQ(files, (std::vector<std::string>{"A.rn", "Lib/y.rn", "ab.rn", "b.rn", "zz/bad\xef\xbf\xbd.rn", "zz/x.rn",
                                               "Édith.rn"}));
}

}  // namespace
