/*
 * Checks the list of paths a mod leaves out of its uploads: reading it, matching package paths
 * against it, and adding or removing an entry. Reading cleans up the lines and gives plain
 * entries, which is_excluded then compares with a path. set_ignored edits the file in place and
 * keeps unrelated lines. A missing or undecodable list reads as empty, but one over the size limit
 * is an error for reading and editing alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/publish/ignore_file.h"
#include "temp_folder.h"

namespace {

// Expected at the top of a list that set_ignored creates; a file that already exists does not gain
// it.
const std::string ignore_header = "# Left out of uploads: a path, or a folder, per line.\n";

}  // namespace

TEST(IgnoreFile, ReadsEntriesTrimmedWithoutCommentsOrBlanks) {
    TempFolder mod;
    // Spaces and outer slashes are trimmed before the comment test, so "/#name" is dropped just
    // like "#art". The wide space U+3000 is trimmed too, and the repeated notes.txt is kept twice.
    mod.write(".morvicignore", "  /art/drafts/ \t\r\n#art\n\n   \n/#name\nnotes.txt\nnotes.txt\r\n\u3000levels\u3000");
    EXPECT_EQ(cloud::publish::read_ignore_file(mod.path()),
              (std::vector<std::string>{"art/drafts", "notes.txt", "notes.txt", "levels"}));
}

TEST(IgnoreFile, AnUnreadableListIsEmpty) {
    TempFolder mod;
    EXPECT_EQ(cloud::publish::read_ignore_file(mod.path()), std::vector<std::string>{});
    // Two bytes that are not UTF-8 discard the whole list, including the valid "art" line before
    // them.
    mod.write(".morvicignore", "art\n\xff\xfe\n");
    EXPECT_EQ(cloud::publish::read_ignore_file(mod.path()), std::vector<std::string>{});
    TempFolder folder_in_its_place;
    std::filesystem::create_directory(folder_in_its_place / ".morvicignore");
    EXPECT_EQ(cloud::publish::read_ignore_file(folder_in_its_place.path()), std::vector<std::string>{});
}

// Taken as an empty list, a list too large to read would upload what it leaves out.
TEST(IgnoreFile, AListOverTheLimitIsRefusedUnreadAndLeftAlone) {
    const std::string over_limit = ".morvicignore: larger than the 65536 byte limit";
    TempFolder mod;
    // "art" and its line feed take 4 bytes, so the filler brings the file to exactly the limit,
    // which must still be read.
    mod.write(".morvicignore", "art\n" + std::string(cloud::publish::kIgnoreFileBytes - 4, '#'));
    EXPECT_EQ(cloud::publish::read_ignore_file(mod.path()), std::vector<std::string>{"art"});
    // One byte over the limit, then 2 GiB.
    for (const std::uintmax_t size : {std::uintmax_t(cloud::publish::kIgnoreFileBytes) + 1, std::uintmax_t(2) << 30}) {
        std::filesystem::resize_file(mod / ".morvicignore", size);  // sparse: holds no disk, and is never read
        const auto read = cloud::publish::read_ignore_file(mod.path());
        ASSERT_FALSE(read) << size;
        EXPECT_EQ(read.error(), over_limit);
        const auto set = cloud::publish::set_ignored(mod.path(), "b", true);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), over_limit);
        // The unchanged size shows that the refused edit did not rewrite the file.
        EXPECT_EQ(std::filesystem::file_size(mod / ".morvicignore"), size);
    }
}

TEST(IgnoreFile, MatchesAWholePathOrAFolderAboveIt) {
    // "levels" covers "levels/one/a.rn" because a slash follows the entry; "levels2.rn" merely
    // shares its first letters.
    const std::vector<std::string> entries{"levels", "art\\drafts"};
    EXPECT_TRUE(cloud::publish::is_excluded("levels", entries));
    EXPECT_TRUE(cloud::publish::is_excluded("levels/one/a.rn", entries));
    EXPECT_FALSE(cloud::publish::is_excluded("levels2.rn", entries));
    EXPECT_FALSE(cloud::publish::is_excluded("Levels", entries));
    EXPECT_FALSE(cloud::publish::is_excluded("art/drafts", entries));  // package paths use "/"
    EXPECT_FALSE(cloud::publish::is_excluded("x", {}));
}

TEST(IgnoreFile, SetIgnoredWritesByteForByte) {
    TempFolder mod;
    ASSERT_TRUE(cloud::publish::set_ignored(mod.path(), "a.txt", true));
    EXPECT_EQ(mod.read(".morvicignore"), ignore_header + "a.txt\n");
    ASSERT_TRUE(cloud::publish::set_ignored(mod.path(), "a.txt", false));
    EXPECT_EQ(mod.read(".morvicignore"), ignore_header);

    mod.write(".morvicignore", "a.txt");
    ASSERT_TRUE(cloud::publish::set_ignored(mod.path(), "a.txt", false));
    // Removing the sole entry of a file with no final line break leaves one line feed, not an
    // empty file.
    EXPECT_EQ(mod.read(".morvicignore"), "\n");

    // Other lines stay as they were, a listed entry moves to the end, and CR LF breaks become LF.
    mod.write(".morvicignore", "  /b.txt/ \r\n# keep\r\n\na.txt\n");
    // "  /b.txt/ " cleans up to b.txt, so that line is taken out and the entry is written again at
    // the end.
    ASSERT_TRUE(cloud::publish::set_ignored(mod.path(), "b.txt", true));
    EXPECT_EQ(mod.read(".morvicignore"), "# keep\n\na.txt\nb.txt\n");
    ASSERT_TRUE(cloud::publish::set_ignored(mod.path(), "c", true));
    EXPECT_EQ(mod.read(".morvicignore"), "# keep\n\na.txt\nb.txt\nc\n");
    EXPECT_EQ(cloud::publish::read_ignore_file(mod.path()), (std::vector<std::string>{"a.txt", "b.txt", "c"}));
}

TEST(IgnoreFile, SetIgnoredReportsAFailedWrite) {
    TempFolder root;
    // A missing list alone reads as empty, so the failure comes from writing; the missing folder
    // is not created.
    const auto result = cloud::publish::set_ignored(root / "missing", "a.txt", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Couldn't write .morvicignore: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(root / "missing"));
}
