// `morvic submit <mod-folder>` against the recording server: which mod and project a folder
// is, what a dry run shows, the guards against overwriting server work and old versions, and
// what an upload sends and records.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/sha256.h"
#include "protocol/requests.h"
#include "submit_rig.h"

namespace submit_one_cases {

using protocol::RevisionFile;

// The server's record of a file is its hash and size, not its text. Giving the same bytes as the
// local file makes it unchanged, and other bytes make it changed. A test that wants a diff must
// also route the package, where the text is.
RevisionFile revision_file(std::string path, std::string_view bytes) {
    return {std::move(path), base::sha256_hex(bytes), bytes.size()};
}

// Gives the first release request sent to the project, parsed back into a record. If none was sent
// the result is an empty request, so the caller's checks fail on its fields. A body that doesn't
// parse throws from value().
protocol::ReleaseRequest sent_release(SubmitRig& rig, const std::string& project_id) {
    const auto seen = rig.request("POST", fmt::format("/api/v1/projects/{}/release", project_id));
    if (!seen) return {};
    return protocol::from_json<protocol::ReleaseRequest>(seen->body).value();
}

// Keeps the order in which the files were sent, so comparing the result checks order as well as
// names.
std::vector<std::string> paths(const std::vector<protocol::PackageFile>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.path);
    return out;
}

// Two mods share the last folder name `racer`, and the namespace folder alone tells their ids
// apart. The second has no mod.rn, and its argument ends in a slash that must not reach the id.
TEST(SubmitOne, TheModIdComesFromTheFolderAndItsNamespaceFolder) {
    SubmitRig rig;
    rig.write("@studio/racer/mod.rn", "fn main() {}\n");
    rig.write("racer/racer.rn", "fn main() {}\n");
    // The full expected plan for a mod with one new file and no project on the server, where the
    // version starts at 0.1.0.
    const auto plan = [&](const std::string& id, const std::string& file) {
        return fmt::format("{} -> 0.1.0 (public) on {} [Not submitted yet]\n"
                           "files: +1 added, ~0 changed, -0 removed, =0 unchanged (uploading 1)\n"
                           "  + {}\nDry run: nothing uploaded.\n",
                           id, rig.url(), file);
    };
    ChildResult r = rig.submit({"mods/@studio/racer", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plan("@studio/racer", "mod.rn"));
    r = rig.submit({"mods/racer/", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plan("racer", "racer.rn")) << "the script named after the folder is its entry";
    // One read of the project list for each run. With no project found there is no revision whose
    // files could be asked for.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"GET /api/v1/projects", "GET /api/v1/projects"}));
}

// Each case fails before anything is sent, with status 1, one error line and nothing on standard
// output.
TEST(SubmitOne, FoldersThatAreNoModAndNamesTheServerRefusesStopASingleSubmit) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.write("empty/readme.txt", "hi");
    rig.write("file.rn", "fn main() {}\n");
    // Messages about paths that exist show them resolved, so the expected text needs the canonical
    // root. canonical() throws on a missing path, which is why the files are written first.
    // `mods/gone` can't be resolved and is reported as it was typed.
    const std::string root = std::filesystem::canonical(rig.mods()).string();
    // The refused names cover an upper case letter, a length of 65 and a dot. The folders cover
    // one without an entry script, a plain file in place of a folder, and a path that isn't there.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"mods/racer", "--name", "Racer"}, "invalid project name 'Racer'"},
        {{"mods/racer", "--name", std::string(65, 'a')}, "invalid project name '" + std::string(65, 'a') + "'"},
        {{"mods/racer", "--name", "a.b"}, "invalid project name 'a.b'"},
        {{"mods/empty"}, root + "/empty: no mod.rn or empty.rn found"},
        {{"mods/file.rn"}, root + "/file.rn: expected a mod folder"},
        {{"mods/gone"}, "mods/gone: No such file or directory"},
    };
    for (const auto& [args, message] : cases) {
        const ChildResult r = rig.submit(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "submit error: " + message + "\n");
        EXPECT_EQ(r.out, "");
    }
    // The other side of the length limit: 64 characters pass where 65 were refused above.
    const ChildResult longest = rig.submit({"mods/racer", "--name", std::string(64, 'a'), "--dry-run"});
    EXPECT_EQ(longest.status, 0) << longest.err;
    // The runs may read the project list, but none of them may create a project or upload.
    for (const std::string& call : rig.calls()) EXPECT_EQ(call, "GET /api/v1/projects");
}

// A 2 GiB exclusions list (sparse, so it costs no disk) is refused by its size, unread, and
// nothing is uploaded.
TEST(SubmitOne, AnExclusionsListOverTheLimitStopsTheSubmitUnread) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.write("racer/.morvicignore", "secret.txt\n");
    // Growing the file keeps its first line and fills the rest with zeros. The size is 2147483648
    // bytes, worked out in uintmax_t because shifting a plain int that far would overflow.
    std::filesystem::resize_file(rig.mods() / "racer" / ".morvicignore", std::uintmax_t(2) << 30);
    const ChildResult r = rig.submit({"mods/racer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "submit error: .morvicignore: larger than the 65536 byte limit\n");
    for (const std::string& call : rig.calls()) EXPECT_EQ(call, "GET /api/v1/projects");
}

// Matching by project name alone would let a mod overwrite a package of another namespace. The
// same project is therefore offered to a namespaced mod, which must pass it by, and to a plain
// one, which takes it.
TEST(SubmitOne, AProjectOfAnotherPackageIsTakenOnlyForAModWithoutANamespace) {
    SubmitRig rig;
    rig.write("@studio/racer/mod.rn", "fn main() {}\n");
    rig.write("racer/mod.rn", "fn main() {}\n");
    // The project's name matches both folders, but its latest release belongs to `@other/racer`,
    // which matches neither id.
    const protocol::Project other = SubmitRig::project("p1", "racer", SubmitRig::release("r1", "@other/racer", "1.0.0"));
    rig.projects({other});
    rig.files(other, {});
    ChildResult r = rig.submit({"mods/@studio/racer", "--dry-run"});
    // The project was not taken, so the plan is that of a first submit, at 0.1.0.
    EXPECT_TRUE(r.out.starts_with("@studio/racer -> 0.1.0 (public) on " + rig.url() + " [Not submitted yet]\n")) << r.out;
    r = rig.submit({"mods/racer", "--dry-run"});
    // Here the project was taken: its 1.0.0 is raised to 1.0.1, and its empty file list makes the
    // local script a change.
    EXPECT_TRUE(r.out.starts_with("racer -> 1.0.1 (public) on " + rig.url() + " [Local changes ahead of 1.0.0]\n")) << r.out;
    // The file list is asked for once, by the second run, as the first had no project to ask
    // about.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"GET /api/v1/projects", "GET /api/v1/projects",
                                                     "GET " + SubmitRig::files_path(other)}));
}

TEST(SubmitOne, ADryRunWithDiffShowsEverythingAndWritesNothing) {
    SubmitRig rig;
    rig.write("@studio/racer/mod.rn", "fn main() {\n    go();\n}\n");
    rig.write("@studio/racer/lib.rn", "one\ntwo\n");
    rig.write("@studio/racer/new.rn", "fn new() {}\n");
    const protocol::Project project = SubmitRig::project("p1", "racer", SubmitRig::release("r1", "@studio/racer", "1.0.0"));
    rig.projects({project});
    rig.files(project, {revision_file("gone.rn", "x"), revision_file("lib.rn", "one\ntwo\n"),
                        revision_file("mod.rn", "fn main() {\n    stop();\n}\n")});
    protocol::DownloadPackage download;
    // The diff needs the server's text of mod.rn alone. An added file is shown from the local
    // copy, a removed one gets just a heading, and an unchanged one isn't shown, so the others can
    // be left out here.
    download.package.files = {{"mod.rn", base::base64_encode("fn main() {\n    stop();\n}\n")}};
    rig.server.route("GET", "/api/v1/projects/p1/revisions/r1/package", {{200, {}, protocol::to_json(download)}});

    const ChildResult r = rig.submit({"mods/@studio/racer", "--dry-run", "--diff"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two files would be uploaded, the added and the changed one. The list runs added, changed,
    // removed, and the diffs follow in the same groups' files: mod.rn, then new.rn, then gone.rn.
    // Within a changed block the local line comes before the server's.
    EXPECT_EQ(r.out, "@studio/racer -> 1.0.1 (public) on " + rig.url() + " [Local changes ahead of 1.0.0]\n"
                     "files: +1 added, ~1 changed, -1 removed, =1 unchanged (uploading 2)\n"
                     "  + new.rn\n  ~ mod.rn\n  - gone.rn\n"
                     "--- server/mod.rn\n+++ local/mod.rn\n fn main() {\n+    go();\n-    stop();\n }\n"
                     "+++ local/new.rn (new file, 1 lines)\n+fn new() {}\n"
                     "--- server/gone.rn (removed)\n"
                     "Dry run: nothing uploaded.\n");
    // Three reads and no write. The package is fetched once, after the file list has shown that
    // something differs.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"GET /api/v1/projects", "GET " + SubmitRig::files_path(project),
                                                     "GET /api/v1/projects/p1/revisions/r1/package"}));
    // A link file left by a dry run would make the next run treat the folder as already tied to
    // the project.
    EXPECT_FALSE(rig.link("@studio/racer"));
}

// A mod linked to revision r0 of project p1, whose latest release is r1 at 1.1.0.
class LinkedMod : public ::testing::Test {
protected:
    // The project is called `racer-old` while link() records the name `racer`, which gives a
    // forced submit something to rename. The server's mod.rn differs from the local one, so the
    // mod never counts as up to date.
    LinkedMod() {
        rig.write("@studio/racer/mod.rn", "fn main() {}\n");
        project = SubmitRig::project("p1", "racer-old", SubmitRig::release("r1", "@studio/racer", "1.1.0"));
        rig.projects({project});
        rig.files(project, {revision_file("mod.rn", "fn main() { 1 }\n")});
    }
    // The hash decides the case: one that matches the folder's content means an unedited copy, any
    // other means it was edited since the link was made. Revision r0 at 1.0.0 is behind r1 in both
    // cases.
    void link(std::string hash) {
        const protocol::Installed link{.entry = "mod.rn", .hash = std::move(hash), .project = "p1", .revision = "r0",
                                       .name = "racer", .version = "1.0.0", .server = rig.url()};
        // A fatal assertion in a helper leaves the helper but not the test that called it, so a
        // failed write is reported here and the test still goes on.
        ASSERT_TRUE(protocol::write_link_file(rig.mods() / "@studio/racer" / protocol::link_file_name, link));
    }
    SubmitRig rig;
    protocol::Project project;
};

// Diverged means both sides moved: the folder was edited on 1.0.0 while the server went on to
// 1.1.0. One rig carries the three runs, so the forced one starts from a folder the first two must
// have left alone.
TEST_F(LinkedMod, ADivergedModStopsUnlessADryRunLooksOrForceOverwrites) {
    // This text is no content hash of the folder, so the mod counts as edited.
    link("edited-since");
    ChildResult r = rig.submit({"mods/@studio/racer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "submit error: @studio/racer: diverged (local edited on 1.0.0, server is at 1.1.0); inspect with "
                     "--dry-run --diff or pass --force to overwrite\n");

    // A dry run may look past the guard, since it uploads nothing. The planned 1.1.1 is the
    // server's 1.1.0 raised, not the link's 1.0.0.
    r = rig.submit({"mods/@studio/racer", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "@studio/racer -> 1.1.1 (public) on " + rig.url() +
                         " [Diverged: local edited on 1.0.0, server is at 1.1.0]\n"
                         "files: +0 added, ~1 changed, -0 removed, =0 unchanged (uploading 1)\n"
                         "  ~ mod.rn\nDry run: nothing uploaded.\n");

    // Forced: the project takes the link's name, and the link the new revision.
    rig.server.route("POST", "/api/v1/projects/p1/rename", {{200, {}, protocol::to_json(project)}});
    // Name and version must be those the forced run will use, `racer` and 1.1.1, so that the hash
    // in the server's answer is the one of the package the verb builds.
    rig.accept_release("p1", rig.package("@studio/racer", "racer", "1.1.1"), "r2", "@studio/racer");
    r = rig.submit({"mods/@studio/racer", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("Submitted @studio/racer 1.1.1: shared (this server doesn't review submissions)\n"))
        << r.out;
    EXPECT_EQ(rig.request("POST", "/api/v1/projects/p1/rename")->body, R"({"name":"racer"})");
    // The upload is based on the server's latest revision, not on r0 from the link, which is how
    // the force goes over the newer work.
    EXPECT_EQ(sent_release(rig, "p1").base, "r1");
    // With r2 recorded, the folder is no longer tied to the old r0.
    EXPECT_EQ(rig.link("@studio/racer")->revision, "r2");
}

// A single submit of this mod fails, but in a batch it is skipped: the run ends with status 0 and
// counts it under skipped, not failed. With --diff the differences are shown all the same.
TEST_F(LinkedMod, TheBatchPassesOverADivergedModAndShowsItsDiff) {
    link("edited-since");
    protocol::DownloadPackage download;
    download.package.files = {{"mod.rn", base::base64_encode("fn main() { 1 }\n")}};
    // The server's text for the diff. Its bytes match the hash the fixture lists for mod.rn, so
    // the file list and the package tell the same story.
    rig.server.route("GET", "/api/v1/projects/p1/revisions/r1/package", {{200, {}, protocol::to_json(download)}});
    const ChildResult r = rig.submit({"--all", "--diff"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  ⇅ @studio/racer — diverged (local edited on 1.0.0, server at 1.1.0; skipped; pass "
                     "--force to overwrite)\n"
                     "--- server/mod.rn\n+++ local/mod.rn\n+fn main() {}\n-fn main() { 1 }\n"
                     "\nSummary (" + rig.url() + "): 0 submitted, 1 skipped, 0 failed\n");
}

// One side moved here: the folder is as it was linked, and the server is ahead. The advice is
// therefore to update first, where a diverged mod is told to inspect the diff.
TEST_F(LinkedMod, AnUneditedCopyBehindTheServerStopsUnlessForced) {
    // The hash is worked out from the folder as it stands, under the link's own name and version,
    // so the mod counts as unedited.
    link(rig.package("@studio/racer", "racer", "1.0.0").content_hash().value());
    const ChildResult r = rig.submit({"mods/@studio/racer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "submit error: @studio/racer: server 1.1.0 is newer than local 1.0.0 (edited on another "
                     "device?); update first or pass --force to overwrite\n");
    EXPECT_EQ(r.out, "");
    // The guard needs both reads to decide, and stops the run before a rename or an upload.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"GET /api/v1/projects", "GET " + SubmitRig::files_path(project)}));
}

// Three ways to a version are tried on one project at 1.2.0: the mod's own, which is refused
// because equal isn't newer, one given by --version, and one raised by --bump.
TEST(SubmitOne, AChangedModNeedsANewerVersionThanTheServers) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.write("racer/morvic.json", R"({"version":"1.2.0"})");
    const protocol::Project project = SubmitRig::project("p1", "racer", SubmitRig::release("r1", "racer", "1.2.0"));
    rig.projects({project});
    // With no files on the server, the local ones count as added. That makes the mod changed,
    // which is the condition for this guard.
    rig.files(project, {});
    ChildResult r = rig.submit({"mods/racer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "submit error: racer has changes, but its version 1.2.0 isn't newer than 1.2.0 on the server: "
                     "raise `version` in its morvic.json (or morvic.md) first\n");
    // The option wins over the 1.2.0 still in morvic.json, and 1.2.1 is newer, so the plan goes
    // through.
    r = rig.submit({"mods/racer", "--version", "1.2.1", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("racer -> 1.2.1 (public)")) << r.out;

    // Without these files the folder states no version of its own. remove() returns false for a
    // file that isn't there and doesn't throw, which matters for the lock file, as the test never
    // writes one itself.
    std::filesystem::remove(rig.mods() / "racer/morvic.json");
    std::filesystem::remove(rig.mods() / "racer/morvic.lock");
    // Raising the minor part of 1.2.0 gives 1.3.0, with the last part back at zero.
    r = rig.submit({"mods/racer", "--bump", "minor", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("racer -> 1.3.0 (public)")) << "no local version: the server's, raised";
    // Counts over all three runs: the refused one and the two dry runs.
    EXPECT_EQ(std::ranges::count(rig.calls(), "POST /api/v1/projects/p1/release"), 0);
}

// Follows a first submit from end to end: the project is created, the asset goes to storage, the
// release is posted and the link is written.
TEST(SubmitOne, AFirstSubmitMakesTheProjectSendsTheAssetsAndRecordsTheLink) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.write("racer/assets/song.ogg", "la la la");
    rig.new_projects({SubmitRig::project("p1", "racer")});
    protocol::DraftPackage package = rig.package("racer", "racer", "0.1.0");
    package.client_version = ">=0.3.0";
    // The song is an asset rather than a package file. The check is fatal because the next step
    // reads assets[0].
    ASSERT_EQ(package.assets.size(), 1u);
    // The signed URLs point back at the recording server, so the storage requests are recorded in
    // the same list as the API calls. The doubled braces are how fmt writes a literal brace.
    rig.server.route("POST", "/api/v1/assets/presign",
                     {{200, {}, fmt::format(R"({{"assets":[{{"sha256":"{}","upload_url":"{}/r2/put?X-Sig=s","head_url":"{}/r2/head?X-Sig=s"}}]}})",
                                            package.assets[0].sha256, rig.server.url(), rig.server.url())}});
    // 404 says that storage doesn't have the asset yet, which is why the PUT must follow.
    rig.server.route("HEAD", "/r2/head", {{404}});
    rig.server.route("PUT", "/r2/put", {{200}});
    // Comes after client_version is set, because the content hash in the answer is taken from the
    // package as it is at this point.
    rig.accept_release("p1", package, "r1", "racer");

    const ChildResult r = rig.submit({"mods/racer", "--notes", "  First lap\n", "--client-version", " >=0.3.0 "});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two files are added but one is uploading: the count covers the script sent in the release,
    // while the song goes to storage by itself.
    EXPECT_EQ(r.out, "racer -> 0.1.0 (public) on " + rig.url() + " [Not submitted yet]\n"
                     "files: +2 added, ~0 changed, -0 removed, =0 unchanged (uploading 1)\n"
                     "Submitted racer 0.1.0: shared (this server doesn't review submissions)\n");
    // The asset is stored before the release that refers to it is posted. The recorded paths leave
    // out the query, so the signatures don't appear.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"GET /api/v1/projects", "POST /api/v1/projects",
                                                     "POST /api/v1/assets/presign", "HEAD /r2/head", "PUT /r2/put",
                                                     "POST /api/v1/projects/p1/release"}));
    EXPECT_EQ(rig.request("POST", "/api/v1/projects")->body, R"({"name":"racer"})");
    EXPECT_EQ(rig.request("PUT", "/r2/put")->body, "la la la");
    const protocol::ReleaseRequest sent = sent_release(rig, "p1");
    // The song is missing from the files of the release, as its bytes have already gone to
    // storage.
    EXPECT_EQ(paths(sent.files), std::vector<std::string>{"mod.rn"});
    EXPECT_TRUE(sent.kept.empty());
    // A first release has no earlier revision to build on, so there is neither a base nor a kept
    // file.
    EXPECT_EQ(sent.base, std::nullopt);
    EXPECT_EQ(sent.client_version, ">=0.3.0");
    EXPECT_EQ(sent.changelog, "First lap");
    // Looks at the raw body as well, so the check holds whatever from_json may do with spaces.
    EXPECT_NE(rig.request("POST", "/api/v1/projects/p1/release")->body.find(R"("changelog":"First lap")"),
              std::string::npos)
        << "sent trimmed";
    // Without --draft the release asks to be shared. With no --license and no earlier release to
    // take one from, the licence is PlayOnly.
    ASSERT_TRUE(sent.publish);
    EXPECT_EQ(sent.publish->license, protocol::License::PlayOnly);
    EXPECT_TRUE(sent.publish->rights && sent.publish->rules);
    // The link ties the folder to the project and to the revision just made, and it holds the
    // normalised server URL.
    const auto link = rig.link("racer");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->project, "p1");
    EXPECT_EQ(link->revision, "r1");
    EXPECT_EQ(link->server, rig.url());
}

TEST(SubmitOne, OnlyChangedFilesAreSentAndAHeldDraftSaysWhy) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.write("racer/lib.rn", "fn lib() { 2 }\n");
    protocol::ModRelease latest = SubmitRig::release("r1", "racer", "1.0.0");
    latest.license = protocol::License::FreeToUse;
    const protocol::Project project = SubmitRig::project("p1", "racer", latest);
    rig.projects({project});
    // lib.rn differs from the local copy in one digit and mod.rn is the same, so one file must be
    // sent and the other kept.
    rig.files(project, {revision_file("lib.rn", "fn lib() { 1 }\n"), revision_file("mod.rn", "fn main() {}\n")});
    // accept_release both sets the route and returns the record. The record is then given a hold
    // and routed again, which replaces the first answer while keeping its hash.
    protocol::DraftRevision revision = rig.accept_release("p1", rig.package("racer", "racer", "1.0.1"), "r2", "racer");
    protocol::HoldView hold;
    hold.id = "h1";
    hold.target = "r2";
    hold.reason = protocol::HoldReason::NeedsContact;
    hold.note = "say hi";
    revision.release.hold = hold;
    rig.server.route("POST", "/api/v1/projects/p1/release", {{200, {}, protocol::to_json(revision)}});

    const ChildResult r = rig.submit({"mods/racer", "--draft", "--notes", "  "});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "racer -> 1.0.1 (draft) on " + rig.url() + " [Local changes ahead of 1.0.0]\n"
                     "files: +0 added, ~1 changed, -0 removed, =1 unchanged (uploading 1)\n"
                     "Uploaded draft racer 1.0.1\n"
                     "  ! on hold (Needs to hear from the developer): say hi\n");
    const protocol::ReleaseRequest sent = sent_release(rig, "p1");
    // The changed file travels with its content, the unchanged one just by its path under kept.
    // The server can find its content through the base, r1.
    EXPECT_EQ(paths(sent.files), std::vector<std::string>{"lib.rn"});
    EXPECT_EQ(sent.kept, std::vector<std::string>{"mod.rn"});
    EXPECT_EQ(sent.base, "r1");
    EXPECT_EQ(sent.publish, std::nullopt) << "a draft is not shared";
    EXPECT_EQ(sent.changelog, std::nullopt) << "blank notes are none";
    // Compares whole calls, so the POST to the project's release path isn't counted.
    EXPECT_EQ(std::ranges::count(rig.calls(), "POST /api/v1/projects"), 0) << "the found project is used as it is";
}

// Without --approve an unchanged mod isn't turned away: it gets a new version, 1.0.1, whose files
// all come from the base revision.
TEST(SubmitOne, AnUnchangedModIsStillUploadedWithEveryFileKept) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    protocol::ModRelease latest = SubmitRig::release("r1", "racer", "1.0.0");
    // Differs from the PlayOnly that a first submit gets, so the check at the end can tell a
    // licence carried over from the default.
    latest.license = protocol::License::RemixWithCredit;
    const protocol::Project project = SubmitRig::project("p1", "racer", latest);
    rig.projects({project});
    rig.files(project, {revision_file("mod.rn", "fn main() {}\n")});
    rig.accept_release("p1", rig.package("racer", "racer", "1.0.1"), "r2", "racer");
    const ChildResult r = rig.submit({"mods/racer"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "racer -> 1.0.1 (public) on " + rig.url() + " [Up to date (1.0.0)]\n"
                     "files: +0 added, ~0 changed, -0 removed, =1 unchanged (uploading 0)\n"
                     "Submitted racer 1.0.1: shared (this server doesn't review submissions)\n");
    const protocol::ReleaseRequest sent = sent_release(rig, "p1");
    // Nothing is uploaded, yet the release still names mod.rn under kept. Left out of both lists,
    // the file would be missing from the request altogether.
    EXPECT_TRUE(sent.files.empty());
    EXPECT_EQ(sent.kept, std::vector<std::string>{"mod.rn"});
    EXPECT_EQ(sent.publish->license, protocol::License::RemixWithCredit) << "the previous licence is kept";
}

TEST(SubmitOne, FailingTestsStopTheSubmitBeforeAnythingIsSent) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n#[test]\nfn fails() {\n    assert!(false);\n}\n");
    const ChildResult r = rig.submit({"mods/racer", "--test"});
    EXPECT_EQ(r.status, 1);
    // The output of the test run comes first on the error stream, so just the last line is
    // compared.
    EXPECT_TRUE(r.err.ends_with("submit error: tests failed (exit code 1); not submitting\n")) << r.err;
    // The project list is read before the tests run, which is harmless to the server. No project
    // is created and no asset is sent.
    EXPECT_EQ(rig.calls(), std::vector<std::string>{"GET /api/v1/projects"});
    EXPECT_FALSE(rig.link("racer"));
}

}  // namespace submit_one_cases
