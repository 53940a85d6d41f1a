/*
 * Checks how the folders for mods, saves and the log are chosen from the arguments, the
 * environment, the current folder and the executable's place. Each test passes its own arguments,
 * environment and executable path through inputs(), while InFolder changes the real current
 * folder, against which relative paths are resolved. Resolving also has effects: it can copy
 * built-in mods into the data folder and queue a join link, so some tests look at the disk or the
 * queue afterwards.
 */
#include "app/data_dirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "cloud/join_link.h"
#include "temp_folder.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// Runs a test body from inside a folder, as resolution looks at the current folder.
class InFolder {
public:
    // The old folder is saved before the change and restored at the end of the scope. The current
    // folder is shared by the whole process, so declare this after the TempFolder it enters: it is
    // then destroyed first and the process has left the folder before that goes away.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// The first argument is the program's own name, as in argv, so a folder argument comes second.
ResolveInputs inputs(std::vector<std::string> args, std::map<std::string, std::string> env,
                     std::optional<fs::path> exe = std::nullopt) {
    // The map is captured by copy because the lookup is called after this function has returned. A
    // variable that is not in the map gives nullopt, which differs from one set to an empty text.
    return ResolveInputs{std::move(args), std::move(exe), [env](const char* name) -> std::optional<std::string> {
                             auto it = env.find(name);
                             if (it == env.end()) return std::nullopt;
                             return it->second;
                         }};
}

}  // namespace

TEST(DataDirs, DataFolderComesFromTheFirstUsableSource) {
    TempFolder cwd;
    InFolder in(cwd.path());
    struct Case {
        std::map<std::string, std::string> env;
        fs::path data;
    };
    // Most rows set two sources to show which one wins. MORVIC_DATA_DIR is used exactly as given,
    // while the other variables get a Morvic folder below them. A value of blanks only counts as
    // unset, and with nothing set the current folder is used.
    const Case cases[] = {
        {{{"MORVIC_DATA_DIR", "/d"}, {"LOCALAPPDATA", "/l"}}, "/d"},
        {{{"MORVIC_DATA_DIR", " /d "}, {"LOCALAPPDATA", "/l"}}, " /d "},  // blanks are part of the path
        {{{"MORVIC_DATA_DIR", "   "}, {"LOCALAPPDATA", "/l"}}, "/l/Morvic"},
        {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}}, "/a/Morvic"},
        {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/Morvic"},
        {{{"HOME", "/h"}}, "/h/.local/share/Morvic"},
        {{}, "."},
    };
    for (const Case& c : cases) {
        DataDirs dirs = resolve_data_dirs(inputs({"morvic"}, c.env));
        EXPECT_EQ(dirs.mods, c.data / "mods") << c.data;
        EXPECT_EQ(dirs.saves, c.data / "saves");
        EXPECT_EQ(dirs.log_file, c.data / "morvic.log");
    }
}

TEST(DataDirs, FirstArgumentMayNameTheModsFolder) {
    TempFolder cwd;
    InFolder in(cwd.path());
    cwd.write("games/mods/x/mod.rn", "");
    const std::map<std::string, std::string> env{{"MORVIC_DATA_DIR", "/d"}};

    DataDirs given = resolve_data_dirs(inputs({"morvic", "games/mods"}, env));
    // A mods folder given as an argument beats MORVIC_DATA_DIR, and the saves and the log go
    // beside it, in its parent "games".
    EXPECT_EQ(given.mods, "games/mods");
    EXPECT_EQ(given.saves, "games/saves");
    EXPECT_EQ(given.log_file, "games/morvic.log");

    // A name found neither here nor near the executable is kept as given, and its parent is then
    // the current folder.
    DataDirs nowhere = resolve_data_dirs(inputs({"morvic", "nowhere"}, env, cwd / "bin/morvic"));
    EXPECT_EQ(nowhere.mods, "nowhere");
    EXPECT_EQ(nowhere.saves, "./saves");
    EXPECT_EQ(nowhere.log_file, "./morvic.log");

    cwd.write("bin/shipped/x/mod.rn", "");
    // A relative name missing from the current folder is looked for beside the executable.
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic", "shipped"}, env, cwd / "bin/morvic")).mods, cwd / "bin/shipped");
    // The other place tried is a Resources folder next to the executable's folder: from app/bin
    // that is app/Resources.
    cwd.write("app/Resources/packaged/x/mod.rn", "");
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic", "packaged"}, env, cwd / "app/bin/morvic")).mods,
              cwd / "app/Resources/packaged");

    // These arguments are not taken as folder names, so the data folder is used as if they were
    // absent.
    for (const char* not_a_folder : {"publish", "-v", "--flag"})
        EXPECT_EQ(resolve_data_dirs(inputs({"morvic", not_a_folder}, env)).mods, "/d/mods") << not_a_folder;
}

TEST(DataDirs, DevelopmentCheckoutUsesRelativeFolders) {
    TempFolder cwd;
    InFolder in(cwd.path());
    const std::map<std::string, std::string> env{{"MORVIC_DATA_DIR", "/d"}};
    cwd.write("CMakeLists.txt", "project(Morvic)\n");
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic"}, env)).mods, "/d/mods") << "no mods folder: not a checkout";

    // Only CMakeLists.txt and a mods folder together make a checkout, which then wins over
    // MORVIC_DATA_DIR.
    fs::create_directory(cwd / "mods");
    DataDirs dev = resolve_data_dirs(inputs({"morvic"}, env, "/opt/build/morvic"));
    EXPECT_EQ(dev.mods, "mods");
    EXPECT_EQ(dev.saves, "saves");
    // The log goes beside the executable, or into the current folder when the executable's path is
    // unknown.
    EXPECT_EQ(dev.log_file, "/opt/build/morvic.log");
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic"}, env)).log_file, "morvic.log");
}

TEST(DataDirs, DataFolderModeInstallsTheModsBesideTheExecutable) {
    TempFolder root;
    root.write("app/mods/@morvic/home/mod.rn", "pub fn init() {}");
    // Writing a file creates the data folder, which must exist before InFolder can enter it.
    root.write("data/placeholder", "");
    InFolder in(root / "data");
    DataDirs dirs = resolve_data_dirs(inputs({"morvic"}, {{"MORVIC_DATA_DIR", (root / "data").string()}},
                                             root / "app/morvic"));
    // Resolving the folders has already copied the mods; no separate install call is made.
    EXPECT_EQ(root.read("data/mods/@morvic/home/mod.rn"), "pub fn init() {}");
    EXPECT_TRUE(fs::exists(dirs.mods / ".installed"));
}

TEST(DataDirs, AModsFolderWithoutAHomeRunsTheBuiltInModsBesideTheExecutable) {
    TempFolder root;
    InFolder in(root.path());
    root.write("app/mods/@morvic/home/mod.rn", "pub fn init() {}");
    root.write("author/mods/racer/mod.rn", "");
    const std::map<std::string, std::string> env{{"MORVIC_DATA_DIR", "/d"}};

    const DataDirs borrowed = resolve_data_dirs(inputs({"morvic", "author/mods"}, env, root / "app/morvic"));
    EXPECT_EQ(borrowed.mods, "author/mods");
    // The author's folder has no @morvic/home, so builtin points to the mods beside the executable
    // to supply one.
    EXPECT_EQ(borrowed.builtin, root / "app/mods");
    // Read where they are: nothing is copied into the author's folder.
    EXPECT_FALSE(fs::exists(root / "author/mods/@morvic"));
    EXPECT_FALSE(fs::exists(root / "author/mods/.installed"));

    // Without an executable path there is no place to look for built-in mods, so builtin stays
    // unset.
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic", "author/mods"}, env)).builtin, std::nullopt) << "no executable";
    root.write("author/mods/@morvic/home/mod.rn", "pub fn init() {}");
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic", "author/mods"}, env, root / "app/morvic")).builtin, std::nullopt)
        << "a home of its own";
    EXPECT_EQ(resolve_data_dirs(inputs({"morvic"}, {{"MORVIC_DATA_DIR", (root / "data").string()}}, root / "app/morvic"))
                  .builtin,
              std::nullopt)
        << "data-folder mode installs them instead";
}

TEST(DataDirs, ListFilesRecursesAndSurvivesLinkLoops) {
    TempFolder dir;
    dir.write("a/b/c.txt", "");
    dir.write("top.txt", "");
    // The link leads back to the top folder, so following it would list the same files again and
    // again.
    fs::create_directory_symlink(dir.path(), dir / "a/loop");
    std::vector<std::string> files;
    DataDirs::list_files(dir.path(), "p/", files);
    // Folder entries come in no fixed order, so the list is sorted before it is compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"p/a/b/c.txt", "p/top.txt"}));
}

TEST(DataDirs, JoinLinkArgumentIsQueuedNotTakenForAFolder) {
    // Pending links outlive a single test, so any left by earlier ones are drained first;
    // otherwise the take below could return one of those.
    while (cloud::take_pending_join_link()) {
    }
    TempFolder cwd;
    InFolder in(cwd.path());
    // The link is taken out of the folder logic, and the "x" after it is not used as a mods folder
    // either.
    DataDirs dirs = resolve_data_dirs(inputs({"morvic", "morvic://join/ABCD1234", "x"}, {{"MORVIC_DATA_DIR", "/d"}}));
    EXPECT_EQ(dirs.mods, "/d/mods");
    EXPECT_EQ(cloud::take_pending_join_link()->code, "ABCD1234");
    // The link was queued exactly once, and taking it removed it.
    EXPECT_FALSE(cloud::take_pending_join_link());
}
