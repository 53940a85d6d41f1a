/*
 * Covers the link file that ties an installed copy to the server it came from. installed_from
 * builds an Installed record out of a downloaded revision and its package, write_link_file stores
 * it as JSON at the place link_file_path names, and read_link_file gives it back. set_pinned works
 * on a link already in the folder and changes one flag. The disk tests use temporary folders and
 * also check that symlinks and special files are neither followed nor written through.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "protocol/link_file.h"
#include "record_cases.h"
#include "temp_folder.h"

using namespace protocol;

namespace {

// Leaves pinned, publisher, license and client_version at their defaults, so tests can set them
// and see the difference. Each call returns a fresh record. Designated initializers must follow
// the order in which the members are declared.
Installed sample() {
    return {.visibility = Visibility::Groups,
            .entry = "mod.rn",
            .hash = std::string(64, 'c'),
            .project = "p1",
            .revision = "r1",
            .name = "race",
            .version = "1.2.0",
            .permissions = {Scope::RoomsPlay, Scope::RoomsRead},
            .server = "https://morvic.example"};
}

// The nine keys a link file can't do without. The outer braces are left off so that cases can
// append further keys.
const std::string required_keys = R"("visibility":"public","entry":"mod.rn","hash":"h","project":"p","revision":"r",)"
                                  R"("name":"n","version":"1.0.0","permissions":[],"server":"https://s")";

}  // namespace

TEST(LinkFile, WrittenForm) {
    Installed installed = sample();
    const std::string without = to_json(installed);
    // The whole text is compared, so key order and spacing count as well. The two empty optionals
    // differ: license is written as null, while client_version is left out altogether.
    EXPECT_EQ(without, R"({"visibility":"groups","entry":"mod.rn","hash":")" + std::string(64, 'c') +
                           R"(","project":"p1","revision":"r1","name":"race","version":"1.2.0",)"
                           R"("permissions":["rooms:play","rooms:read"],"server":"https://morvic.example",)"
                           R"("pinned":false,"publisher":"","license":null})");
    expect_round_trip(installed);
    installed.pinned = true;
    installed.publisher = "7";
    installed.license = License::RemixWithCredit;
    installed.client_version = ">=0.4";
    // An empty permission list must still be written as [], since reading requires the key.
    installed.permissions.clear();
    const std::string with = to_json(installed);
    EXPECT_TRUE(with.ends_with(R"("permissions":[],"server":"https://morvic.example","pinned":true,"publisher":"7",)"
                               R"("license":"remix_with_credit","client_version":">=0.4"})"))
        << with;
    expect_round_trip(installed);
}

TEST(LinkFile, ReadingRules) {
    const Installed bare = read_ok<Installed>("{" + required_keys + "}");
    EXPECT_FALSE(bare.pinned || bare.license || bare.client_version);
    EXPECT_EQ(bare.publisher, "");
    // pinned and publisher may be absent but not null, while license and client_version accept
    // both. Unknown keys such as later are skipped, so a file with extra members still reads. In
    // array form the ninth element, the server, is the last required one: eight elements fail,
    // nine read, and a fourteenth is one more than the record has.
    expect_reads<Installed>({
        {"{" + required_keys + R"(,"pinned":null})", "invalid type: null, expected a boolean"},
        {"{" + required_keys + R"(,"publisher":null})", "invalid type: null, expected a string"},
        {"{" + required_keys + R"(,"license":null,"client_version":null,"later":{"x":[1]}})", "(read)"},
        {R"({"visibility":"public","entry":"mod.rn","hash":"h","project":"p","revision":"r","name":"n",)"
         R"("version":"1.0.0","permissions":[]})",
         "missing field `server`"},
        {"{" + required_keys + R"(,"name":"n"})", "duplicate field `name`"},
        {"{" + required_keys + "} \n\t", "(read)"},
        {"{" + required_keys + "}x", "trailing characters"},
        {R"(["public","mod.rn","h","p","r","n","1.0.0",[]])", "invalid length 8, expected struct Installed with 13 elements"},
        {R"(["public","mod.rn","h","p","r","n","1.0.0",[],"https://s"])", "(read)"},
        {R"(["public","mod.rn","h","p","r","n","1.0.0",[],"s",true,"7","free_to_use",">=1",1])", "trailing characters"},
    });
}

TEST(LinkFile, FilesOnDisk) {
    TempFolder folder;
    // A folder keeps its link inside itself. A single file gets a hidden neighbour that carries
    // its full name, so several files in one folder don't share a link.
    EXPECT_EQ(link_file_path(folder / "race", true), folder / "race" / ".morvic-cloud.json");
    EXPECT_EQ(link_file_path(folder / "race.rn", false), folder / ".race.rn.morvic-cloud.json");

    const auto path = folder / ".morvic-cloud.json";
    ASSERT_TRUE(write_link_file(path, sample()));
    // The file holds exactly the JSON text, with no line break added at the end.
    EXPECT_EQ(folder.read(".morvic-cloud.json"), to_json(sample()));
    EXPECT_EQ(read_link_file(path), sample());
    // Nothing but the file itself is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    // Takes the folder of the copy and not the path of the link. Comparing with a whole record
    // below shows that the other members survive the rewrite.
    ASSERT_TRUE(set_pinned(folder.path(), true));
    Installed pinned = sample();
    pinned.pinned = true;
    EXPECT_EQ(read_link_file(path), pinned);

    TempFolder empty;
    // Pinning must not create a link where there was none, as the next check confirms. A link that
    // exists but lacks required keys gives the same message further down.
    EXPECT_EQ(set_pinned(empty.path(), true).error(), "That copy didn't come from the server");
    EXPECT_FALSE(std::filesystem::exists(empty / ".morvic-cloud.json"));
    empty.write(".morvic-cloud.json", R"({"visibility":"public"})");
    EXPECT_EQ(set_pinned(empty.path(), true).error(), "That copy didn't come from the server");
    EXPECT_FALSE(read_link_file(empty / "missing.json"));
}

TEST(LinkFile, SymlinkedLinkFileIsRefused) {
    TempFolder folder;
    folder.write("elsewhere.txt", "precious");
    const auto link = folder / ".morvic-cloud.json";
    std::filesystem::create_symlink(folder / "elsewhere.txt", link);
    // Following the link would overwrite elsewhere.txt, and replacing it would destroy the link.
    // The checks below rule out both.
    EXPECT_EQ(write_link_file(link, sample()).error(), symlinked_link_file);
    EXPECT_EQ(folder.read("elsewhere.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // A dangling link is refused too.
    std::filesystem::remove(folder / "elsewhere.txt");
    // std::filesystem::exists follows links and reports false for a dangling one, so a plain
    // existence test would miss this case and the write could create the target.
    EXPECT_EQ(write_link_file(link, sample()).error(), symlinked_link_file);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.txt"));
}

TEST(LinkFile, ASymlinkedOrSpecialLinkFileGivesNoLink) {
    TempFolder folder;
    const auto real = folder / "real" / ".morvic-cloud.json";
    folder.write("real/mod.rn", "");
    ASSERT_TRUE(write_link_file(real, sample()));
    // Makes sure the target itself is readable, so that the refusals below can only come from the
    // symlink.
    ASSERT_EQ(read_link_file(real), sample());
    // The folder form and the single-file form, each pointing at a good link of another copy.
    for (const auto& planted : {link_file_path(folder / "copy", true), link_file_path(folder / "race.rn", false)}) {
        std::filesystem::create_directories(planted.parent_path());
        std::filesystem::create_symlink(real, planted);
        EXPECT_FALSE(read_link_file(planted)) << planted;
    }
    // Pinning through the link would have changed the flag of a different copy.
    EXPECT_EQ(set_pinned(folder / "copy", true).error(), "That copy didn't come from the server");
    EXPECT_EQ(read_link_file(real), sample()) << "the file linked to is left as it was";
    std::filesystem::create_directories(folder / "dir" / ".morvic-cloud.json");
    EXPECT_FALSE(read_link_file(folder / "dir" / ".morvic-cloud.json"));
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here.
    // The reader has to turn it away without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo((folder / ".fifo.rn.morvic-cloud.json").c_str(), 0600), 0);
    EXPECT_FALSE(read_link_file(folder / ".fifo.rn.morvic-cloud.json"));
}

TEST(LinkFile, FilledFromADownload) {
    DownloadPackage download;
    download.revision.project_id = "p9";
    download.revision.release.visibility = Visibility::Draft;
    // The hash and the revision id of the link come from here. The name doesn't: the link gets the
    // package's "race" and not "@a/race".
    download.revision.release.attribution = {"rel-9", "@a/race", "2.0.0", std::string(64, 'd')};
    download.revision.release.publisher = {"42", "ann"};
    download.revision.release.license = License::FreeToUse;
    download.package = {.client_version = ">=0.3", .name = "race", .version = "2.0.0", .entry = "main.rn",
                        .permissions = {Scope::RoomsHost}};
    // The release sets no client_version yet, so the package's ">=0.3" is used.
    const Installed installed = installed_from(download.revision, download.package, "https://s", false);
    EXPECT_EQ(installed, (Installed{Visibility::Draft, "main.rn", std::string(64, 'd'), "p9", "rel-9", "race", "2.0.0",
                                    {Scope::RoomsHost}, "https://s", false, "42", License::FreeToUse, ">=0.3"}));
    // Once the release has its own client_version, it wins over the one in the package.
    download.revision.release.client_version = "^0.4";
    EXPECT_EQ(installed_from(download.revision, download.package, "https://s", true).client_version, "^0.4");
    EXPECT_TRUE(installed_from(download.revision, download.package, "https://s", true).pinned);
}
