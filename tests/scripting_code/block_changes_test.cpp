// Edit blocks applied to the files under a mods folder: one change per path, problems in the
// change they belong to, and paths that must not leave the mods folder.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "scripting/block_changes.h"
#include "temp_folder.h"

using namespace scripting;

// Checks how a reply with edit blocks becomes a list of changes, and which paths are allowed to
// take part. This first test pins the path check alone, where nullopt means refused. The others
// run `apply_edit_blocks` on files the fixture writes and look at each change's old text, new
// text, flags and problems. A change starts from held text if there is some for its path,
// otherwise from the disk, and later blocks for the path build on that result. The changes are
// only returned; the files stay as they were.
TEST(ModsRelativePath, RefusesPathsOutsideTheFolder) {
    // A leading "./" is dropped and the rest is checked again, so ".//x" leaves "/x" and is
    // refused. A "." further in is kept as written. ".." counts only as a whole segment, between
    // slashes of either kind: "a..b" passes, but "game/.." is refused although it climbs no higher
    // than the start. The last path needs its explicit length, as the string would otherwise end
    // at the zero byte.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"game/mod.rn", "game/mod.rn"},
        {"././game/mod.rn", "game/mod.rn"},
        {"game/./mod.rn", "game/./mod.rn"},
        {"a..b/c.rn", "a..b/c.rn"},
        {"/etc/passwd", std::nullopt},
        {"\\windows\\x", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"C:/x.rn", std::nullopt},
        {"c:x.rn", std::nullopt},
        {"../x.rn", std::nullopt},
        {"game/../../x.rn", std::nullopt},
        {"game\\..\\..\\x.rn", std::nullopt},
        {"game/..", std::nullopt},
        {".", std::nullopt},
        {"./.", std::nullopt},
        {".//x", std::nullopt},
        {".\\x", std::nullopt},
        {"./.\\x", std::nullopt},
        {".x/y", ".x/y"},
        {"", ""},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(base::mods_relative_path(path), expected) << path;
}

class BlockChanges : public ::testing::Test {
protected:
    // Runs before each test, so each one starts with the same files. `mod.rn` has CRLF line ends,
    // while the expected texts have plain ones: reading normalises them. The two bytes in
    // `binary.rn` are not valid UTF-8.
    void SetUp() override {
        mods.write("game/mod.rn", "fn init() {\r\n    let speed = 1;\r\n}\r\n");
        mods.write("game/old.rn", "old\n");
        mods.write("game/binary.rn", "\xff\xfe");
        mods.write("secret.txt", "outside\n");
    }
    TempFolder mods;
};

// Five blocks on three paths give three changes, in the order the paths first appear. The first
// FIND lacks the indentation of the line it matches, and the whole line is replaced, so the
// indentation is not doubled. The FIND on `new.rn` works on the text from the FILE block before
// it, as the disk has no such file.
TEST_F(BlockChanges, BlocksForOnePathApplyInOrder) {
    const auto changes = apply_edit_blocks(
        "<<<<<<< FIND game/mod.rn\nlet speed = 1;\n=======\n    let speed = 2;\n>>>>>>>\n"
        "<<<<<<< FILE game/new.rn\nfn a() {}\nfn b() {}\n>>>>>>>\n"
        "<<<<<<< FIND game/new.rn\nfn b() {}\n=======\nfn c() {}\n>>>>>>>\n"
        "<<<<<<< DELETE game/old.rn\n>>>>>>>\n"
        "<<<<<<< FIND game/mod.rn\nnot there\n=======\nx\n>>>>>>>\n",
        "game/mod.rn", mods.path());
    ASSERT_EQ(changes.size(), 3u);

    EXPECT_EQ(changes[0].path, "game/mod.rn");
    EXPECT_EQ(changes[0].old, "fn init() {\n    let speed = 1;\n}\n");
    EXPECT_EQ(changes[0].text, "fn init() {\n    let speed = 2;\n}\n");
    // A block that fails adds its problem to the change but does not undo the edit made before it.
    EXPECT_EQ(changes[0].problems, std::vector<std::string>{"these FIND lines aren't in game/mod.rn:\nnot there\n"});
    EXPECT_FALSE(changes[0].whole || changes[0].deleted);

    EXPECT_EQ(changes[1].path, "game/new.rn");
    EXPECT_EQ(changes[1].old, "");
    EXPECT_EQ(changes[1].text, "fn a() {}\nfn c() {}\n");
    EXPECT_TRUE(changes[1].whole);
    EXPECT_TRUE(changes[1].problems.empty());

    EXPECT_EQ(changes[2].path, "game/old.rn");
    EXPECT_EQ(changes[2].old, "old\n");
    EXPECT_EQ(changes[2].text, "");
    EXPECT_TRUE(changes[2].deleted);
    EXPECT_TRUE(changes[2].problems.empty());
}

TEST_F(BlockChanges, MissingFilesAndRefusedPaths) {
    const auto changes = apply_edit_blocks(
        "<<<<<<< FIND game/none.rn\na\n=======\nb\n>>>>>>>\n"
        "<<<<<<< DELETE game/gone.rn\n>>>>>>>\n"
        "<<<<<<< FILE game/gone.rn\nback\n>>>>>>>\n"
        "<<<<<<< FIND game/binary.rn\na\n=======\nb\n>>>>>>>\n"
        "<<<<<<< FIND game/../secret.txt\noutside\n=======\nleaked\n>>>>>>>\n"
        "<<<<<<< DELETE " + (mods / "secret.txt").string() + "\n>>>>>>>\n",
        "", mods.path());
    // Six blocks but five changes, because DELETE and FILE for `game/gone.rn` share one.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].problems,
              std::vector<std::string>{"game/none.rn doesn't exist yet; create it with a FILE block"});
    EXPECT_EQ(changes[0].text, "");
    // A DELETE of a missing file still marks the change; a FILE after it brings the file back.
    EXPECT_EQ(changes[1].problems, std::vector<std::string>{"game/gone.rn doesn't exist, so it can't be deleted"});
    EXPECT_EQ(changes[1].text, "back\n");
    EXPECT_TRUE(changes[1].whole && !changes[1].deleted);
    // Content that is not UTF-8 counts as missing.
    EXPECT_EQ(changes[2].problems,
              std::vector<std::string>{"game/binary.rn doesn't exist yet; create it with a FILE block"});
    // Paths outside the mods folder are never read.
    EXPECT_EQ(changes[3].old, "");
    EXPECT_EQ(changes[3].problems.size(), 1u);
    EXPECT_EQ(changes[4].problems.size(), 1u);
    EXPECT_EQ(mods.read("secret.txt"), "outside\n");
}

TEST_F(BlockChanges, FenceFallbackAndPathsComparedByteForByte) {
    const auto fenced = apply_edit_blocks("Try this:\n```rune\na\n```\nor\n```\nb\n```\n", "game/mod.rn", mods.path());
    // Without edit blocks, the first fenced block becomes the whole new text of the default path,
    // and the second fence is ignored. With no fence either, as in the prose below, there are no
    // changes.
    ASSERT_EQ(fenced.size(), 1u);
    EXPECT_EQ(fenced[0].path, "game/mod.rn");
    EXPECT_EQ(fenced[0].text, "a\n");
    EXPECT_TRUE(fenced[0].whole);
    EXPECT_EQ(fenced[0].old, "fn init() {\n    let speed = 1;\n}\n");

    EXPECT_TRUE(apply_edit_blocks("just prose\n", "game/mod.rn", mods.path()).empty());

    const auto both = apply_edit_blocks(
        "<<<<<<< DELETE game/old.rn\n>>>>>>>\n<<<<<<< DELETE ./game/old.rn\n>>>>>>>\n", "", mods.path());
    // The two spellings are not merged, so each DELETE gets its own change and both start from the
    // text on disk.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].old, "old\n");
    EXPECT_EQ(both[1].old, "old\n");
    EXPECT_TRUE(both[0].problems.empty() && both[1].problems.empty());

    // The file is still there, since the DELETE blocks only described a change. A folder is not
    // readable as a file and gives nullopt.
    EXPECT_EQ(read_mod_file(mods.path(), "./game/old.rn"), "old\n");
    EXPECT_EQ(read_mod_file(mods.path(), "game"), std::nullopt);
}

TEST_F(BlockChanges, EachHeldFileStartsFromItsTextHoweverThePathIsWritten) {
    // Two tabs, each with a line the disk doesn't have: every spelling of either path keeps it.
    const std::vector<HeldText> held{{"game/mod.rn", "// unsaved note\nlet speed = 1;\n"},
                                     {"game/old.rn", "// unsaved in old\nold\n"}};
    // Held text is found under any of these spellings, although changes themselves are kept apart
    // by spelling.
    for (const char* path : {"game/mod.rn", "./game/mod.rn", "game//mod.rn", "game/./mod.rn", "game\\mod.rn"}) {
        const std::string reply =
            fmt::format("<<<<<<< FIND {}\nlet speed = 1;\n=======\nlet speed = 3;\n>>>>>>>\n", path);
        const auto changes = apply_edit_blocks(reply, "", mods.path(), held);
        ASSERT_EQ(changes.size(), 1u) << path;
        // The file on disk also contains the line being searched for, so the edit would succeed
        // from there too; comparing the old text is what shows that the held text was used.
        EXPECT_EQ(changes[0].old, held[0].text) << path;
        EXPECT_EQ(changes[0].text, "// unsaved note\nlet speed = 3;\n") << path;
        EXPECT_TRUE(changes[0].problems.empty()) << path;
    }
    // The tab that isn't the active one keeps its typing too.
    const auto second = apply_edit_blocks("<<<<<<< FIND game\\old.rn\nold\n=======\nnew\n>>>>>>>\n", "", mods.path(), held);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].old, held[1].text);
    EXPECT_EQ(second[0].text, "// unsaved in old\nnew\n");
    // Files no tab holds still come from the disk.
    const auto other =
        apply_edit_blocks("<<<<<<< FIND game/old.rn\nold\n=======\nnew\n>>>>>>>\n", "", mods.path(), {held.begin(), 1});
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].old, "old\n");
    EXPECT_EQ(other[0].text, "new\n");
}
