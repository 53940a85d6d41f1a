// Listings read again only where a folder changed: after every kind of change the cached
// listing is the one a fresh read gives, and a name that is not UTF-8 lists like any other.
#include <gtest/gtest.h>

#include <functional>

#include "editor/listing_cache.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Paths and names of a listing, depth first, one line each.
std::string shape(const std::vector<editor::DirEntry>& listing, int depth = 0) {
    std::string out;
    for (const editor::DirEntry& entry : listing) {
        out += std::string(depth * 2, ' ') + entry.name + " " + entry.path.native() + "\n";
        if (entry.children) out += shape(*entry.children, depth + 1);
    }
    return out;
}

}  // namespace

TEST(ListingCache, FollowsEveryChangeAFreshReadSees) {
    TempFolder root;
    const fs::path mod = root / "mod";
    root.write("mod/mod.rn", "");
    root.write("mod/a/b/deep.rn", "");
    root.write("mod/c/x.rn", "");
    editor::ListingCache cache;
    std::vector<editor::DirEntry> listing;
    const auto recheck = [&] {
        cache.start_round();
        listing = cache.list(mod, std::move(listing));
        EXPECT_EQ(shape(listing), shape(editor::list_dir_sorted(mod)));
    };
    recheck();
    recheck();  // nothing changed: everything reused

    const std::function<void()> changes[] = {
        [&] { root.write("mod/a/b/new.rn", ""); },                      // added deep down
        [&] { fs::remove(mod / "c/x.rn"); },                            // removed
        [&] { fs::rename(mod / "a", mod / "z"); },                      // a folder renamed
        [&] { fs::create_directories(mod / "mod.rn2"); },               // a folder beside a file
        [&] { fs::remove(mod / "mod.rn"); root.write("mod/mod.rn/inner.rn", ""); },  // a file became a folder
        [&] { root.write(std::string("mod/\xff\xfe.rn"), ""); root.write(std::string("mod/\xfe\xff.rn"), ""); },
        [&] { fs::remove(mod / "\xff\xfe.rn"); },  // one of two names that read alike in UTF-8
        [&] { fs::remove_all(mod / "z"); },
    };
    for (const auto& change : changes) {
        change();
        recheck();
    }
    EXPECT_NE(shape(listing).find("\xfe\xff.rn"), std::string::npos);
}

TEST(ListingCache, KeepPicksTopLevelEntriesAndAMissingFolderListsNothing) {
    TempFolder root;
    root.write("mods/a/mod.rn", "");
    root.write("mods/@ns/b/mod.rn", "");
    root.write("mods/loose.txt", "");
    editor::ListingCache cache;
    const auto listing = cache.list(root / "mods", {}, [](const editor::FolderEntry& e) { return !e.name.starts_with('@'); });
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].name, "a");
    EXPECT_EQ(listing[1].name, "loose.txt");
    EXPECT_TRUE(cache.list(root / "nowhere").empty());
}
