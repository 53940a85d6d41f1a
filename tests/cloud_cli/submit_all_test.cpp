// `morvic submit --all`: which folders of a mods folder are submitted, which are passed over,
// and what one failing mod does to the rest and to the summary.
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "submit_rig.h"

namespace submit_all_cases {

// Three new mods a, b and c; b's project is there, but its file list cannot be had.
class ThreeMods : public ::testing::Test {
protected:
    // Scripts a whole run in which a and c succeed and b fails between them. The ids must agree
    // throughout: the project created for a is "pa", and its release is accepted under "pa".
    ThreeMods() {
        // Each mod's source differs, so a package sent for the wrong mod would not match the one
        // expected. The doubled braces are fmt escapes: a gets "fn a() {}".
        for (const char* name : {"a", "b", "c"}) rig.write(fmt::format("{}/mod.rn", name), fmt::format("fn {}() {{}}\n", name));
        const protocol::Project b = SubmitRig::project("pb", "b", SubmitRig::release("rb", "b", "1.0.0"));
        rig.projects({b});
        // b already has a release, so its files have to be compared with the server's list, and
        // this failure stops it there.
        rig.server.route("GET", SubmitRig::files_path(b), {{500, {}, R"({"error":"files are gone"})"}});
        // Listed in the order the folders are submitted, a before c; b needs none because its
        // project exists.
        rig.new_projects({SubmitRig::project("pa", "a"), SubmitRig::project("pc", "c")});
        rig.accept_release("pa", rig.package("a", "a", "0.1.0"), "ra", "a");
        rig.accept_release("pc", rig.package("c", "c", "0.1.0"), "rc", "c");
    }
    // The report for a mod of one file with no project yet: the first version is 0.1.0 and the
    // file counts as added, so one is uploaded.
    std::string plan(const std::string& name) const {
        return fmt::format("{} -> 0.1.0 (public) on {} [Not submitted yet]\n"
                           "files: +1 added, ~0 changed, -0 removed, =0 unchanged (uploading 1)\n",
                           name, rig.url());
    }
    // The verb prints the resolved path, so the expected text resolves the temporary folder too;
    // the two would differ if that folder were reached through a link.
    std::string failure() const {
        return "  ! " + (std::filesystem::canonical(rig.mods()) / "b").string() + ": files are gone\n"
               "submit error: 1 mod(s) failed to submit\n";
    }
    SubmitRig rig;
};

TEST_F(ThreeMods, AFailingModIsReportedAndTheNextOneIsStillSubmitted) {
    // No folder is named, so the default one is used; the dry run below names "mods" and lists the
    // same three.
    const ChildResult r = rig.submit({"--all"});
    EXPECT_EQ(r.status, 1);
    // Stdout goes straight from a to c, since b's failure is reported on stderr and appears here
    // only in the summary count.
    EXPECT_EQ(r.out, plan("a") + "Submitted a 0.1.0: shared (this server doesn't review submissions)\n" + plan("c") +
                         "Submitted c 0.1.0: shared (this server doesn't review submissions)\n" +
                         "\nSummary (" + rig.url() + "): 2 submitted, 0 skipped, 1 failed\n");
    EXPECT_EQ(r.err, failure());
    // c comes after the failure, so its link file shows that the later submission was carried
    // through to the end.
    EXPECT_EQ(rig.link("c")->revision, "rc");
    EXPECT_EQ(rig.calls()[1], "GET /api/v1/namespaces");
}

TEST_F(ThreeMods, ADryRunCountsWhatWouldBeSubmitted) {
    const ChildResult r = rig.submit({"--all", "mods", "--dry-run"});
    // A mod that cannot be planned fails a dry run as well, so the status is 1 although nothing
    // would have been uploaded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, plan("a") + "  + mod.rn\nDry run: nothing uploaded.\n" + plan("c") +
                         "  + mod.rn\nDry run: nothing uploaded.\n" + "\nSummary (" + rig.url() +
                         "): 2 would submit, 0 skipped, 1 failed\n");
    EXPECT_EQ(r.err, failure());
    // Creating a project or a release would need another method, so seeing GET alone shows that
    // the server was left unchanged.
    for (const std::string& call : rig.calls()) EXPECT_TRUE(call.starts_with("GET ")) << call;
}

TEST(SubmitAll, OnlyTheModsTheAccountMaySubmitAreSubmitted) {
    SubmitRig rig;
    const std::string main = "fn main() {}\n";
    rig.write("@studio/kart/mod.rn", main);       // submitted
    rig.write("@other/kart/mod.rn", main);        // a namespace of somebody else's
    rig.write("Racer/mod.rn", main);              // a name the server refuses
    rig.write(".hidden/mod.rn", main);
    rig.write("@studio/.wip/mod.rn", main);
    rig.write("notes.txt", "not a mod");
    rig.write("\xff\xfe/mod.rn", main);           // not UTF-8
    rig.write("garbage/.morvic-cloud.json", "{nope");
    rig.write("uptodate/mod.rn", main);
    rig.write("linked/mod.rn", main);
    rig.write("tested/mod.rn", main);
    rig.write("scripted/scripted.rn", main);       // a tester's project of its name is not taken
    // Writes the link file that ties a folder to a project. The revision "r0" matches no release
    // set up here. A failed assertion returns from this lambda only, not from the test.
    const auto link = [&](const std::string& folder, const std::string& project) {
        const protocol::Installed record{.entry = "mod.rn", .project = project, .revision = "r0", .name = folder,
                                         .version = "1.0.0", .server = rig.url()};
        ASSERT_TRUE(protocol::write_link_file(rig.mods() / folder / protocol::link_file_name, record));
    };
    std::filesystem::create_symlink("loop", rig.mods() / "loop");  // a link to itself is no folder
    // The target does not exist, so following this link fails instead of leading to a folder.
    std::filesystem::create_symlink("nowhere", rig.mods() / "dangling");
    // This project id is not in the list the server gives below, as if the project had been
    // removed after the link was made.
    link("linked", "deleted-project");
    // This one is linked to a project in which the account is only a tester. The scripted folder
    // has no link and merely shares a tester project's name, so it is still planned as a new mod.
    link("tested", "pt");
    const protocol::Project uptodate = SubmitRig::project("pu", "uptodate", SubmitRig::release("ru", "uptodate", "1.0.0"));
    const protocol::Project tester = SubmitRig::project("pt", "tested", SubmitRig::release("rt", "tested", "1.0.0"),
                                                        protocol::ProjectRole::Tester);
    const protocol::Project scripted_tester = SubmitRig::project("ps", "scripted", std::nullopt, protocol::ProjectRole::Tester);
    rig.projects({uptodate, tester, scripted_tester});
    // The hash and size equal those of the local mod.rn, which makes uptodate a mod with nothing
    // to submit.
    rig.files(uptodate, {{"mod.rn", base::sha256_hex(main), main.size()}});

    const ChildResult r = rig.submit({"--all", "--dry-run"});
    // Passing mods over is not a failure, so the status stays 0, unlike the run with a failing mod
    // above.
    EXPECT_EQ(r.status, 0) << r.err;
    // Five mods are skipped but only uptodate gets a line; the others show in the count alone. The
    // plan for scripted also shows that a script named after its folder serves in place of mod.rn.
    EXPECT_EQ(r.out, "@studio/kart -> 0.1.0 (public) on " + rig.url() + " [Not submitted yet]\n"
                     "files: +1 added, ~0 changed, -0 removed, =0 unchanged (uploading 1)\n"
                     "  + mod.rn\nDry run: nothing uploaded.\n"
                     "scripted -> 0.1.0 (public) on " + rig.url() + " [Not submitted yet]\n"
                     "files: +1 added, ~0 changed, -0 removed, =0 unchanged (uploading 1)\n"
                     "  + scripted.rn\nDry run: nothing uploaded.\n"
                     "  = uptodate (1.0.0) — up to date\n"
                     "\nSummary (" + rig.url() + "): 2 would submit, 5 skipped, 0 failed\n");
    EXPECT_EQ(r.err, "");
}

TEST(SubmitAll, AFolderWithoutModsSaysSo) {
    SubmitRig rig;
    rig.write(".hidden/mod.rn", "fn main() {}\n");
    rig.write("readme.txt", "hi");
    rig.write("@studio/.wip/mod.rn", "fn main() {}\n");
    // Hidden folders and plain files do not count as mods, even below a namespace folder. Finding
    // none is an ordinary result, reported on stdout with status 0.
    ChildResult r = rig.submit({"--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No mod folders found in mods.\n");

    r = rig.submit({"--all", "mods/readme.txt"});
    EXPECT_EQ(r.status, 1);
    // A path that exists is reported in its resolved form; the missing one below cannot be
    // resolved and appears as it was typed.
    EXPECT_EQ(r.err, "submit error: " + std::filesystem::canonical(rig.mods() / "readme.txt").string() +
                         ": expected a mods directory\n");
    r = rig.submit({"--all", "nowhere"});
    EXPECT_EQ(r.err, "submit error: nowhere: No such file or directory\n");
}

TEST(SubmitAll, TestsRunFirstAndAModWithoutTestsPasses) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.new_projects({SubmitRig::project("p1", "racer")});
    // The package, version and project id must match what the run sends, or the release would not
    // be accepted.
    rig.accept_release("p1", rig.package("racer", "racer", "0.1.0"), "r1", "racer");
    const ChildResult r = rig.submit({"--all", "--test"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The mod has no test functions, which counts as passing, so the submission goes ahead. Only
    // these two parts of the output are checked, not the text around them.
    EXPECT_NE(r.out.find("no #[test] functions found (skipped)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Submitted racer 0.1.0"), std::string::npos) << r.out;
}

}  // namespace submit_all_cases
