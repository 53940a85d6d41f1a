// The executable as a user meets it from a console.
#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_folder.h"

namespace {

// Takes the arguments by value, so putting the executable in front leaves the caller's list alone;
// callers pass only what follows the program name. The wait means output and status are complete
// when a test reads them.
ChildResult run_morvic(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                       const std::string& folder = ".") {
    args.insert(args.begin(), MORVIC_EXECUTABLE);
    return ChildProcess(args, env, folder).wait();
}

}  // namespace

TEST(ProgramEntry, TestVerbWithoutAModPrintsUsage) {
    ChildResult r = run_morvic({"test"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: morvic test <mod folder> [test name]\n");
    EXPECT_EQ(r.out, "");
}

TEST(ProgramEntry, TestVerbNamesAFolderWithoutModRnOrOneThatIsNotThere) {
    TempFolder dir;
    // Writing the file also creates its folder, which gives a folder that exists but lacks mod.rn.
    // Both cases end with status 2, so only the message tells them apart.
    dir.write("empty/notes.txt", "no script here");
    ChildResult missing = run_morvic({"test", (dir / "missing").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, (dir / "missing").string() + " does not exist\n");
    ChildResult empty = run_morvic({"test", (dir / "empty").string()});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, (dir / "empty").string() + " has no mod.rn\n");
}

TEST(ProgramEntry, ServerVerbsAreClaimedAndNeverStartTheApp) {
    for (const char* verb : {"token", "submit", "publish", "moderate", "publish-client"}) {
        TempFolder data;
        // With this environment and no verb the app fails at start-up, with status 1 and a log in
        // the data folder. A verb that fell through to the app would therefore fail both the
        // status check and the log check.
        ChildResult r = run_morvic({verb}, {{"MORVIC_DATA_DIR", data.path().string()}, {"SDL_VIDEO_DRIVER", "none"}});
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_TRUE(r.out.starts_with("Usage:\n")) << r.out;
        EXPECT_FALSE(std::filesystem::exists(data / "morvic.log")) << verb << " opened the app";
    }
}

TEST(ProgramEntry, FatalStartUpErrorIsLoggedAndEndsWithStatusOne) {
    TempFolder data;
    // SDL has no video driver named "none", so start-up fails without opening a window.
    ChildResult r = run_morvic({}, {{"MORVIC_DATA_DIR", data.path().string()}, {"SDL_VIDEO_DRIVER", "none"}},
                               data.path().string());
    EXPECT_EQ(r.status, 1);
    const std::string log = data.read("morvic.log");
    EXPECT_TRUE(log.starts_with("ERROR [fatal] ")) << log;
    EXPECT_NE(r.err.find("[fatal] "), std::string::npos) << r.err;
}

TEST(ProgramEntry, VerbsAreCaseSensitive) {
    // "Test" is no verb: the app starts with "Test" as its mods folder, so the log lands beside it.
    TempFolder cwd;
    // No data folder is passed here, so the log's place follows from the relative folder "Test",
    // resolved against the child's working folder.
    ChildResult r = run_morvic({"Test"}, {{"SDL_VIDEO_DRIVER", "none"}}, cwd.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(cwd.read("morvic.log").starts_with("ERROR [fatal] "));
}
