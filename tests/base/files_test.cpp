// The file helpers that judge what stands on the disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

TEST(PassesThroughLink, FindsALinkAnywhereBelowTheRoot) {
    // Two separate folders let a link under the root point outside it.
    TempFolder outside, root;
    root.write("mod/plain/file.txt", "x");
    outside.write("target/file.txt", "x");
    // Through this link mod/shared/file.txt exists while mod/shared/new.txt does not; both count,
    // because the link sits above them.
    fs::create_directory_symlink(outside / "target", root / "mod/shared");
    fs::create_symlink(outside / "target/file.txt", root / "mod/linked.txt");
    fs::create_symlink(root / "mod/plain/file.txt", root / "mod/plain/inside_link.txt");
    const struct {
        const char* relative;
        bool through_link;
    } cases[] = {
        {"mod/plain/file.txt", false},
        {"mod/plain/new/file.txt", false},  // not there yet
        {"mod/shared", true},
        {"mod/shared/file.txt", true},
        {"mod/shared/new.txt", true},
        {"mod/linked.txt", true},
        {"mod/plain/inside_link.txt", true},  // even one that stays inside
        {"mod//plain/./file.txt", false},
    };
    // The answer depends on links among the components of the relative path, not on where they
    // lead or whether the last name exists.
    for (const auto& c : cases)
        EXPECT_EQ(base::passes_through_link(root.path(), c.relative), c.through_link) << c.relative;
}

TEST(PassesThroughLink, TheRootMayItselfBeALink) {
    TempFolder folder;
    folder.write("real/mod/file.txt", "x");
    fs::create_directory_symlink(folder / "real", folder / "mods");
    // The link "mods" is the root argument itself, and only what follows it is judged.
    EXPECT_FALSE(base::passes_through_link(folder / "mods", "mod/file.txt"));
}
