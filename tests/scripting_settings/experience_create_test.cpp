/*
 * Creates experiences in temporary mods folders and checks what ends up on disk. The successful
 * cases compare the two template files byte for byte and read the result back through
 * read_experience_info, so that the writer and the reader agree. The others cover refusals:
 * malformed names, names already taken in some form, and folders or files that can't be written. A
 * refused call must leave the mods folder as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scripting/experiences.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

TEST(CreateExperience, WritesTheTemplates) {
    TempFolder mods;
    // The spaces around the title must be gone both in the file and in the title read back.
    ASSERT_TRUE(scripting::create_experience(mods.path(), "space-race_2", "  Space Race  "));
    EXPECT_EQ(mods.read("space-race_2/morvic.md"),
              "---\n"
              "title: Space Race\n"
              "# The mods that run with this one: bare names are your own, @morvic/... the built-ins.\n"
              "mods:\n"
              "# A picture for the home screen, in this folder (16:9 looks best).\n"
              "# image: cover.png\n"
              "---\n"
              "What it is, in a sentence or two. Shown on the home screen.\n");
    const std::string mod_rn = mods.read("space-race_2/mod.rn");
    EXPECT_EQ(mod_rn.size(), 154u);
    EXPECT_EQ(mod_rn,
              "// This experience's own mod: what it shows and does. The mods in morvic.md run\n"
              "// alongside it.\n\npub fn init() {\n    #{}\n}\n\npub fn update(dt, state) {\n}\n");

    // The template's empty mods line and its commented image line must read as no mods and no
    // image, not as values.
    const auto info = scripting::read_experience_info(mods.path(), "space-race_2");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Space Race");
    EXPECT_TRUE(info->mods.empty());
    EXPECT_EQ(info->image, "");
    EXPECT_EQ(info->description, "What it is, in a sentence or two. Shown on the home screen.");
}

TEST(CreateExperience, NamespacedNameAndEmptyTitle) {
    TempFolder temp;
    const fs::path mods = temp / "mods";  // made with its parents
    // A title of blanks counts as none, so the last part of the name, "racer", takes its place.
    // The mods folder doesn't exist yet at this point.
    ASSERT_TRUE(scripting::create_experience(mods, "@arcade/racer", " \t "));
    const auto info = scripting::read_experience_info(mods, "@arcade/racer");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "racer");
    EXPECT_TRUE(fs::is_regular_file(mods / "@arcade/racer/mod.rn"));
}

TEST(CreateExperience, RefusesBadNames) {
    TempFolder mods;
    // Besides unsuitable characters, the list covers the reserved @morvic namespace, hyphens that
    // are doubled or at either end of a namespace, missing or surplus parts, and a namespace of 33
    // characters. The call after the loop shows that 32 are accepted.
    for (const char* name : {"", "Racer", "has space", "a/b", "a.b", "@morvic/x", "@Arcade/x", "@a--b/x", "@-a/x",
                             "@a-/x", "@arcade/", "@arcade", "@/x", "@arcade/x/y", "@arcade/X",
                             "@abcdefghijklmnopqrstuvwxyz1234567/x", ".hidden", "..", "@arcade/.."})
        EXPECT_FALSE(scripting::create_experience(mods.path(), name, "T")) << name;
    // Not even a namespace folder may be left behind, as it might be if the name were checked only
    // after creating folders.
    EXPECT_TRUE(fs::is_empty(mods.path()));
    EXPECT_TRUE(scripting::create_experience(mods.path(), "@abcdefghijklmnopqrstuvwxyz123456/x", "T"));
}

TEST(CreateExperience, RefusesTakenNames) {
    TempFolder mods;
    mods.write("racer.rn", "pub fn init() {}");
    mods.write("puzzle/mod.rn", "pub fn init() {}");
    mods.write("notes", "a file");
    mods.write("@arcade/kart.rn", "pub fn init() {}");
    // The link's target doesn't exist, so a check that follows links would call the name free. The
    // link itself must count as taken.
    fs::create_symlink(mods / "nowhere", mods / "dangling");
    for (const char* name : {"racer", "puzzle", "notes", "@arcade/kart", "dangling"})
        EXPECT_FALSE(scripting::create_experience(mods.path(), name, "T")) << name;
    EXPECT_EQ(mods.read("puzzle/mod.rn"), "pub fn init() {}");
    // A refused name must not add a file to the mod folder that is already there.
    EXPECT_FALSE(fs::exists(mods / "puzzle/morvic.md"));
}

TEST(CreateExperience, RefusesWhenTheFolderCannotBeMade) {
    TempFolder temp;
    temp.write("mods", "a file where the folder should be");
    EXPECT_FALSE(scripting::create_experience(temp / "mods", "racer", "T"));
}

// A folder whose path just fits, so that its files' paths are too long to write, even as root.
TEST(CreateExperience, AFailedWriteLeavesNoFolderBehind) {
    TempFolder temp;
    fs::path mods = temp.path();
    while (mods.native().size() < 3850) mods /= std::string(200, 'd');
    fs::create_directories(mods);
    // Brings the whole path to 4090 characters, counting the slash. With /mod.rn it would be 4097,
    // over Linux's limit of 4096, so the folder can be made but its files can't. The loop above
    // stops between 3850 and 4050, so the name has 39 to 239 characters and stays within the 255
    // allowed for one part.
    const std::string name(4090 - mods.native().size() - 1, 'r');
    EXPECT_FALSE(scripting::create_experience(mods, name, "T"));
    EXPECT_FALSE(fs::exists(mods / name));
}
