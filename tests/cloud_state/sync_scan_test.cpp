// The sync-status scan over real mods folders, with the cloud state's lists set by each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cloud/mod_link.h"
#include "cloud/publish/upload_package.h"
#include "cloud/sync/sync_scan.h"
#include "cloud_state_fixture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Kind = cloud::SyncStatus::Kind;
using Update = cloud::sync::ProjectUpdateState;

// Builds a release by hand. Without `client` it carries no app requirement, so only the tests that
// pass one, such as ">=9.0.0", exercise the version check.
protocol::ModRelease release(std::string project, std::string package, std::string id, std::string version,
                             std::optional<std::string> client = std::nullopt) {
    protocol::ModRelease r;
    r.project_id = std::move(project);
    r.attribution = {std::move(id), std::move(package), std::move(version), "hash"};
    r.client_version = std::move(client);
    return r;
}

// The owner's id is a1 whatever the owner's name, the same id that `link_mod` records as publisher
// by default.
protocol::Project project(std::string id, std::string name, std::optional<protocol::ModRelease> latest,
                          protocol::ProjectRole role = protocol::ProjectRole::Owner, std::string owner = "ada") {
    protocol::Project p{.id = std::move(id), .name = std::move(name), .owner = {"a1", std::move(owner)}, .role = role,
                        .latest = std::move(latest), .versions = {}};
    // The version list holds just the latest release. Tests that need the two to differ overwrite
    // `versions` afterwards.
    if (p.latest) p.versions = {*p.latest};
    return p;
}

class SyncScan : public CloudStateTest {
protected:
    // A folder mod whose link records an unedited upload of it as `name` at `version`.
    protocol::Installed link_mod(const std::string& rel, const std::string& project_id, const std::string& revision,
                                 const std::string& version, const std::string& namespace_,
                                 const std::string& server, std::string publisher = "a1") {
        // Written before the package is built, so the hash covers this text. A test makes the mod
        // edited by writing to the folder after this call.
        mods.write(rel + "/mod.rn", "fn main() {}");
        const std::string name = fs::path(rel).filename().string();
        protocol::Installed link{.entry = "mod.rn", .project = project_id, .revision = revision, .name = name,
                                 .version = version, .server = server, .publisher = std::move(publisher)};
        // The package name comes from `namespace_` and the last folder name, so "tested" with
        // "ada" becomes "@ada/tested" although the folder itself has no namespace.
        const cloud::publish::LocalMod mod{"@" + namespace_ + "/" + name, mods / rel, mods / rel / "mod.rn", true};
        link.hash = cloud::publish::build_upload_package(mod, name, version, {}).value().content_hash().value();
        // `EXPECT_TRUE` is needed here because gtest's `ASSERT_` macros return without a value,
        // which doesn't compile in a function that returns the link.
        EXPECT_TRUE(protocol::write_link_file(mods / rel / protocol::link_file_name, link));
        return link;
    }
    // `unsaved` lists files with edits not yet on disk. A mod holding one counts as edited even
    // when its files still match the recorded hash.
    void scan(cloud::CloudState& state, std::vector<fs::path> unsaved = {}) {
        cloud::sync::scan_sync_status(state, mods.path(), unsaved);
    }
    // Copied into an ordered map, so a whole result can be compared at once and an unexpected
    // extra entry fails the test as well.
    std::map<std::string, cloud::SyncStatus> statuses(const cloud::CloudState& state) {
        return {state.sync_statuses.begin(), state.sync_statuses.end()};
    }
    TempFolder mods;
};

TEST_F(SyncScan, WhichModsGetAStatusAtAll) {
    cloud::CloudState state = signed_in();
    // Makes "@mine/game" the user's own, while "@acme/game" stays out of the result.
    state.namespaces = {"mine"};
    mods.write("@acme/game/mod.rn", "");
    mods.write("@mine/game/mod.rn", "");
    mods.write("plain/plain.rn", "");  // named after its folder
    mods.write("solo.rn", "");         // a single script is never a folder mod
    mods.write("notes/readme.txt", "");
    mods.write(".hidden/mod.rn", "");
    mods.write("@mine/.tmp/mod.rn", "");
    // This link leads to project pt, where the role is Tester, so the folder gets no entry.
    link_mod("tested", "pt", "r1", "1.0.0", "ada", api.url());
    // Project "deleted" is in no list, so the publisher decides: a1 keeps an entry with the
    // default status, while zoe-id in the next line gets none.
    link_mod("gone", "deleted", "r1", "1.0.0", "ada", api.url(), "a1");
    link_mod("theirs", "deleted", "r1", "1.0.0", "zoe", api.url(), "zoe-id");
    // Also names pt, but on another server. The tester role there must not apply to it, so it
    // keeps a default entry.
    link_mod("elsewhere", "pt", "r1", "1.0.0", "ada", "https://other.example", "a1");
    state.projects = {project("pt", "tested", release("pt", "@ada/tested", "r1", "1.0.0"), protocol::ProjectRole::Tester),
                      project("pn", "fresh", std::nullopt)};
    mods.write("fresh/mod.rn", "");
    scan(state);
    // An empty status is still an entry. The folders left out above have no key at all.
    EXPECT_EQ(statuses(state), (std::map<std::string, cloud::SyncStatus>{{"@mine/game", {}},
                                                                          {"plain", {}},
                                                                          {"gone", {}},
                                                                          {"elsewhere", {}},
                                                                          {"fresh", {}}}))
        << "acme is not the user's, a tester's copy and somebody else's install have none";
}

TEST_F(SyncScan, LinkedModsAgainstTheirProjectsLatestRelease) {
    cloud::CloudState state = signed_in();
    const std::string server = api.url();
    link_mod("same", "p1", "r2", "1.1.0", "ada", server);
    link_mod("edited", "p2", "r2", "1.1.0", "ada", server);
    // An added file changes the package as much as a changed one does, so the content no longer
    // matches the link's hash.
    mods.write("edited/extra.rn", "fn more() {}");
    link_mod("older", "p3", "r1", "1.0.0", "ada", server);
    link_mod("older_edited", "p4", "r1", "1.0.0", "ada", server);
    mods.write("older_edited/mod.rn", "fn main() { 1 }");
    link_mod("open", "p5", "r2", "1.1.0", "ada", server);
    link_mod("open_older", "p6", "r1", "1.0.0", "ada", server);
    state.projects.clear();
    // Each project's latest release is r2 at 1.1.0, so a link at r1 is behind and one at r2 is
    // current. Neither the project names nor "@ada/x" match the folders, so the pairing can only
    // come from the project id in the link.
    for (const std::string id : {"p1", "p2", "p3", "p4", "p5", "p6"})
        state.projects.push_back(project(id, id, release(id, "@ada/x", "r2", "1.1.0")));
    // The second path has no file on disk. Lying inside the mod's folder is enough to count as an
    // edit.
    scan(state, {mods / "open/mod.rn", mods / "open_older/sub/new.rn"});
    // The last text is the local version. It is filled only where the server is newer or the two
    // sides diverged, as with "1.0.0" against "1.1.0".
    EXPECT_EQ(statuses(state), (std::map<std::string, cloud::SyncStatus>{
                                   {"same", {Kind::UpToDate, "1.1.0", ""}},
                                   {"edited", {Kind::LocalAhead, "1.1.0", ""}},
                                   {"older", {Kind::ServerNewer, "1.1.0", "1.0.0"}},
                                   {"older_edited", {Kind::Diverged, "1.1.0", "1.0.0"}},
                                   {"open", {Kind::LocalAhead, "1.1.0", ""}},
                                   {"open_older", {Kind::Diverged, "1.1.0", "1.0.0"}}}));

    // The memo of package answers must not hide an edit that keeps the file's size.
    mods.write("same/mod.rn", "fn mian() {}");
    // Swapping two letters keeps the script at 12 bytes, so a memo that looked at size alone would
    // still answer UpToDate.
    scan(state);
    EXPECT_EQ(state.sync_statuses.at("same"), (cloud::SyncStatus{Kind::LocalAhead, "1.1.0", ""}));
    // Restoring the first text brings back the recorded hash, and the mod is up to date again
    // without any change to its link.
    mods.write("same/mod.rn", "fn main() {}");
    scan(state);
    EXPECT_EQ(state.sync_statuses.at("same"), (cloud::SyncStatus{Kind::UpToDate, "1.1.0", ""}));
}

TEST_F(SyncScan, UnlinkedModsPairByNameAndCompareVersions) {
    cloud::CloudState state = signed_in();
    struct Case {
        std::string local, server;
        cloud::SyncStatus expected;
    };
    // Without a link the versions decide: 1.2.0 is ahead of 1.1.0 and behind 1.3.0. "1.x" can't be
    // ordered against 1.3.0 and falls back to UpToDate, the same answer as for equal versions.
    const std::vector<Case> cases = {
        {"1.2.0", "1.1.0", {Kind::LocalAhead, "1.1.0", ""}},
        {"1.2.0", "1.3.0", {Kind::ServerNewer, "1.3.0", "1.2.0"}},
        {"1.x", "1.3.0", {Kind::UpToDate, "1.3.0", ""}},
        {"1.3.0", "1.3.0", {Kind::UpToDate, "1.3.0", ""}},
    };
    for (const Case& c : cases) {
        mods.write("MyGame/mod.rn", "");
        mods.write("MyGame/morvic.json", R"({"version":")" + c.local + R"("})");
        // "mygame" has to pair with the folder "MyGame", so letter case must not matter.
        state.projects = {project("p1", "mygame", release("p1", "@ada/mygame", "r1", c.server))};
        scan(state);
        EXPECT_EQ(statuses(state), (std::map<std::string, cloud::SyncStatus>{{"MyGame", c.expected}}))
            << c.local << " against " << c.server;
    }

    // A namespaced mod pairs with its own package name; another owner's package does not pair.
    fs::remove_all(mods / "MyGame");
    mods.write("@ns/Game/mod.rn", "");
    mods.write("@zoe/game/mod.rn", "");
    // Only zoe is the user's namespace. "@ns/Game" still gets a status, through the project whose
    // release carries that package name.
    state.namespaces = {"zoe"};
    state.projects = {project("p1", "game", release("p1", "@ns/Game", "r1", "2.0.0")),
                      project("p2", "game", release("p2", "@ada/game", "r1", "2.0.0"))};
    // This mod has no morvic.json and so no version to compare. The unsaved file is what puts it
    // ahead.
    scan(state, {mods / "@ns/Game/mod.rn"});
    // "@zoe/game" shares the project name "game", but that release belongs to "@ada/game", so it
    // gets the default status instead of a pairing.
    EXPECT_EQ(statuses(state), (std::map<std::string, cloud::SyncStatus>{{"@ns/Game", {Kind::LocalAhead, "2.0.0", ""}},
                                                                          {"@zoe/game", {}}}));
}

TEST_F(SyncScan, SignedOutFillsOnlyTheUpdateChecksAndTheDependencyQueue) {
    // The default server is needed because "@morvic/home" has no link, and such a copy is updated
    // only from the server the built-in mods ship from.
    cloud::CloudState state = on_server(cloud::default_server_url());
    mods.write("@morvic/home/mod.rn", "");
    mods.write("@morvic/home/morvic.json", R"({"version":"0.1.0"})");
    mods.write("needs/mod.rn", "");
    mods.write("needs/morvic.lock", "not a lock");
    mods.write("@ns/needs_too/mod.rn", "");
    mods.write("@ns/needs_too/morvic.lock", "{");
    // 0.2.0 against the 0.1.0 in the folder's morvic.json is what makes this an update.
    state.mods = {release("home", "@morvic/home", "r9", "0.2.0")};
    scan(state);
    EXPECT_TRUE(state.sync_statuses.empty());
    EXPECT_EQ(state.project_updates, (std::map<std::string, Update>{{"home", Update::UpdateQueued}}));
    ASSERT_EQ(state.pending_downloads.size(), 1u);
    EXPECT_EQ(state.pending_downloads[0].copy_folder, mods / "@morvic/home");
    EXPECT_EQ(state.pending_downloads[0].revision_id, "r9");
    // The deque is compared in order, so "@ns/needs_too" has to be queued ahead of "needs".
    EXPECT_EQ(state.pending_dependency_jobs, (std::deque<fs::path>{mods / "@ns/needs_too", mods / "needs"}));

    // A folder whose dependency job already started is not queued again until a new mods list.
    state.sync_started.insert(mods / "needs");
    // The queue is filled anew by each scan: the entry for "needs" from the first scan is gone and
    // the other one isn't doubled.
    scan(state);
    EXPECT_EQ(state.pending_dependency_jobs, (std::deque<fs::path>{mods / "@ns/needs_too"}));
    // The same list is sent again, so it is the arrival of a list, not a change in it, that makes
    // started folders eligible again.
    state.apply_event(saves, cloud::CloudEvent::Mods{state.mods}, true);
    scan(state);
    EXPECT_EQ(state.pending_dependency_jobs.size(), 2u);
}

TEST_F(SyncScan, UpdateChecksReplaceOnlyUneditedUnpinnedCopiesOfThatProject) {
    const std::string server = api.url();
    cloud::sync::PackageHashMemo hashes;
    std::vector<fs::path> unsaved;
    // Runs one check for a release r2 at 1.1.0 with a fresh queue, and requires an entry in that
    // queue exactly when the answer is `UpdateQueued`. `unsaved` and `hashes` are captured by
    // reference, so later changes to them reach the following calls.
    const auto check = [&](const std::string& package, std::string project_id = "p1",
                           std::optional<std::string> client = std::nullopt) {
        const cloud::sync::UpdateCheckContext context{mods.path(), unsaved, server, hashes};
        std::deque<cloud::PendingDownload> queue;
        const Update state =
            cloud::sync::check_project_update(context, queue, project_id, release(project_id, package, "r2", "1.1.0", client));
        EXPECT_EQ(queue.size(), state == Update::UpdateQueued ? 1u : 0u) << package;
        return state;
    };

    link_mod("@zoe/clean", "p1", "r1", "1.0.0", "zoe", server, "zoe-id");
    EXPECT_EQ(check("@zoe/clean"), Update::UpdateQueued);
    // The link in the folder says p1, so a release of p9 with the same package name must not
    // replace it.
    EXPECT_EQ(check("@zoe/clean", "p9"), Update::NoUpdate) << "another project";
    EXPECT_EQ(check("@zoe/clean", "p1", ">=9.0.0"), Update::NoUpdate) << "not for this app";

    protocol::Installed pinned = link_mod("@zoe/pinned", "p1", "r1", "1.0.0", "zoe", server, "zoe-id");
    pinned.pinned = true;
    // The link is written again over the first one, with only the pin changed. An older, unedited
    // copy then answers `Pinned` instead of being queued.
    ASSERT_TRUE(protocol::write_link_file(mods / "@zoe/pinned" / protocol::link_file_name, pinned));
    EXPECT_EQ(check("@zoe/pinned"), Update::Pinned);

    link_mod("@zoe/edited", "p1", "r1", "1.0.0", "zoe", server, "zoe-id");
    mods.write("@zoe/edited/more.rn", "");
    EXPECT_EQ(check("@zoe/edited"), Update::ChangedLocally);
    link_mod("@zoe/open", "p1", "r1", "1.0.0", "zoe", server, "zoe-id");
    // The files on disk still match the link's hash. Only this list makes the copy count as
    // changed.
    unsaved = {mods / "@zoe/open/mod.rn"};
    EXPECT_EQ(check("@zoe/open"), Update::ChangedLocally);
    // The link already records r2, the revision on offer, so there is nothing to fetch.
    link_mod("@zoe/current", "p1", "r2", "1.1.0", "zoe", server, "zoe-id");
    EXPECT_EQ(check("@zoe/current"), Update::NoUpdate);

    // Without a link only a built-in mod is replaced, and only from the server it ships from.
    mods.write("@morvic/tool/mod.rn", "");
    mods.write("@morvic/tool/morvic.json", R"({"version":"1.0.0"})");
    mods.write("@acme/tool/mod.rn", "");
    mods.write("@acme/tool/morvic.json", R"({"version":"1.0.0"})");
    // A script file of that name rather than a folder, used by the last check against the built-in
    // server.
    mods.write("@morvic/single.rn", "");
    EXPECT_EQ(check("@morvic/tool"), Update::NoUpdate) << "the test server is not the built-in one";
    EXPECT_EQ(check("@acme/tool"), Update::NoUpdate);
    EXPECT_EQ(check("@morvic/absent"), Update::NotHere);
    // None of these is a plain "@owner/name". Some would lead out of the mods folder when joined
    // to it, so they are refused before a missing folder could give `NotHere`.
    for (const std::string bad : {"../x", "@a/b/c", "@../x", "@a/..", "plain", "@a/"})
        EXPECT_EQ(check(bad), Update::NoUpdate) << bad;

    const std::string built_in = cloud::default_server_url();
    const cloud::sync::UpdateCheckContext home{mods.path(), unsaved, built_in, hashes};
    // Shared by the three checks below, so a final size of one shows that only the first of them
    // queued a download.
    std::deque<cloud::PendingDownload> queue;
    EXPECT_EQ(cloud::sync::check_project_update(home, queue, "p1", release("p1", "@morvic/tool", "r2", "1.1.0")),
              Update::UpdateQueued);
    // The revision differs but the version equals the local 1.0.0. Without a link there is no
    // revision to compare, so the version decides.
    EXPECT_EQ(cloud::sync::check_project_update(home, queue, "p1", release("p1", "@morvic/tool", "r2", "1.0.0")),
              Update::NoUpdate)
        << "not newer";
    EXPECT_EQ(cloud::sync::check_project_update(home, queue, "p1", release("p1", "@morvic/single", "r2", "1.1.0")),
              Update::NoUpdate)
        << "a single script is left alone";
    EXPECT_EQ(queue.size(), 1u);
}

TEST_F(SyncScan, TheReleaseEachProjectIsComparedWith) {
    cloud::CloudState state = signed_in();
    // The package name shows which release was picked: "@acme/old" exists without a link and gives
    // `NoUpdate`, while "@acme/gone" has no folder and gives `NotHere`.
    mods.write("@acme/old/mod.rn", "");
    // The first version this app can run, else the latest release whatever it needs.
    protocol::Project supported = project("p1", "x", release("p1", "@acme/gone", "r3", "3.0.0", ">=9.0.0"));
    // r3 needs an app of at least 9.0.0, so the check moves on to r2, and p1 answers `NoUpdate`.
    supported.versions = {release("p1", "@acme/gone", "r3", "3.0.0", ">=9.0.0"), release("p1", "@acme/old", "r2", "2.0.0")};
    protocol::Project unsupported = project("p2", "y", release("p2", "@acme/gone", "r3", "3.0.0", ">=9.0.0"));
    // No version here can run, so `latest` is used and p2 answers `NotHere`. Taking the first
    // entry of `versions` instead would give `NoUpdate`.
    unsupported.versions = {release("p2", "@acme/old", "r2", "2.0.0", ">=9.0.0")};
    state.projects = {supported, unsupported, project("p3", "z", std::nullopt)};
    // The public p1 is ignored because the account's project wins; it would have answered
    // `NotHere`. The public p4 needs a newer app and gets no entry, and neither does p3, which has
    // no release.
    state.mods = {release("p1", "@acme/gone", "r1", "1.0.0"), release("p4", "@acme/old", "r1", "1.0.0", ">=9.0.0"),
                  release("p5", "@acme/gone", "r1", "1.0.0")};
    scan(state);
    EXPECT_EQ(state.project_updates, (std::map<std::string, Update>{
                                         {"p1", Update::NoUpdate}, {"p2", Update::NotHere}, {"p5", Update::NotHere}}));
}

TEST_F(SyncScan, OddFoldersAndListsGiveTheDefaults) {
    cloud::CloudState state = signed_in();
    mods.write("garbage/mod.rn", "");
    // Cut off in the middle of the JSON. The mod is then treated as one without a link and keeps a
    // default entry.
    mods.write("garbage/.morvic-cloud.json", "{\"project\":");
    // A plain file where a namespace folder could stand, which the scan has to pass over instead
    // of trying to list it.
    mods.write("@file", "not a folder");
    // The byte 0xff is not valid UTF-8. The name has to come back byte for byte as the key.
    mods.write(std::string("bad\xff") + "name/mod.rn", "");
    // A link to a real mod folder is followed and listed under its own name, while the dangling
    // one below is skipped.
    fs::create_directory_symlink(mods / "garbage", mods / "linked");
    fs::create_directory_symlink(mods / "nowhere", mods / "dangling");
    // Odd numbers give a path that climbs out of the folder, even ones a 70-letter namespace. At
    // 9.9.9 each would look new, yet none may be queued.
    for (int i = 0; i < 3000; ++i)
        state.mods.push_back(release("p" + std::to_string(i), i % 2 ? "../../etc" : "@" + std::string(70, 'a') + "/x",
                                     "r", "9.9.9"));
    scan(state);
    EXPECT_EQ(statuses(state), (std::map<std::string, cloud::SyncStatus>{
                                   {"garbage", {}}, {std::string("bad\xff") + "name", {}}, {"linked", {}}}));
    EXPECT_TRUE(state.pending_downloads.empty());

    cloud::CloudState elsewhere = signed_in();
    // A mods folder that doesn't exist gives an empty result rather than an exception.
    cloud::sync::scan_sync_status(elsewhere, mods / "missing", {});
    EXPECT_TRUE(elsewhere.sync_statuses.empty());
}

}  // namespace
