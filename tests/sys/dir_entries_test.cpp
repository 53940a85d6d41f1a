// A folder's listing with the kinds its walkers need: folders (through links) and links,
// told by the listing itself so that a walk over thousands of files stats only the links.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "sys/dir_entries.h"
#include "temp_folder.h"

namespace {

using Kinds = std::vector<std::tuple<std::string, bool, bool>>;  // name, is_folder, is_link

TEST(DirEntries, FoldersFollowLinksAndLinksAreMarked) {
    TempFolder dir;
    dir.write("file.json", "{}");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("file.json", dir / "to_file");
    std::filesystem::create_directory_symlink("folder", dir / "to_folder");
    std::filesystem::create_symlink("missing", dir / "dangling");
    auto entries = sys::read_dir_entries(dir.path());
    ASSERT_TRUE(entries) << entries.error();
    Kinds kinds;
    for (const sys::DirEntry& e : *entries) kinds.emplace_back(e.name, e.is_folder, e.is_link);
    std::ranges::sort(kinds);
    EXPECT_EQ(kinds, (Kinds{{"dangling", false, true},
                            {"file.json", false, false},
                            {"folder", true, false},
                            {"to_file", false, true},
                            {"to_folder", true, true}}));
    EXPECT_FALSE(sys::read_dir_entries(dir / "missing"));
}

}  // namespace
