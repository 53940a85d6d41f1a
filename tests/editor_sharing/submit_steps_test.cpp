// The submit flow's steps in the sync-status panel: the step row, the Name step's checks and
// notes, and the Files step with the comparison kept up to date, its summary, the diffs and
// the left-out entries.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/sha256.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/ignore_file.h"
#include "cloud/publish/size_text.h"
#include "cloud/publish/upload_package.h"
#include "cloud_screen_harness.h"
#include "editor/sharing/sync_status_panel.h"
#include "protocol/json.h"
#include "published_package.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Step = cloud::SubmitStep;

// Walks through the submit panel's steps in order: naming the mod, looking at its files against
// the server's, and reaching the release. The panel starts comparisons by itself, so most Files
// tests first call refilled() to let that one finish, then store a known result with
// keep_comparison() and draw again. The stored comparison must carry the current mod's entry and
// fingerprint and the project's latest release, or the panel makes a new one. Expected sizes
// follow from this script's 13 bytes.
constexpr std::string_view kRacerScript = "fn main() {}\n";

class SubmitSteps : public CloudScreenTest {
protected:
    SubmitSteps() {
        root.write("mods/racer/mod.rn", kRacerScript);
        cloud = signed_in();
        cloud.namespaces = {"studio"};
        current = cloud::publish::LocalMod{"racer", mods() / "racer", mods() / "racer/mod.rn", true, false, 7};
        screen = [&] { editor::sharing::sync_status_panel(cloud, mods(), current); };
    }
    fs::path mods() const { return root / "mods"; }

    // The project "racer" whose versions are these, the last one its latest.
    void project(std::vector<protocol::ModRelease> versions) {
        protocol::Project p{"p1", "racer", {"a1", "ada"}, protocol::ProjectRole::Owner, std::nullopt, versions};
        if (!versions.empty()) p.latest = versions.back();
        cloud.projects = {p};
        cloud.open_project = "p1";  // its details are not what these tests look at
        // Without a version there is no latest release whose files could be asked for, so no route
        // is needed.
        if (!versions.empty())
            api.route("GET",
                      fmt::format("/api/v1/projects/p1/revisions/{}/files", versions.back().attribution.release_id),
                      {{200, {}, "[]"}});
    }
    // The form refilled for the current mod, and the comparison it started by itself arrived.
    void refilled() {
        // Drawing fills the form and starts a comparison. Tests that store their own call this
        // first, so that a late result can't overwrite it.
        frame();
        ASSERT_TRUE(settle_screen());
        cloud.status.clear();
    }
    static protocol::ModRelease release(std::string id, std::string version,
                                        protocol::Visibility visibility = protocol::Visibility::Public) {
        protocol::ModRelease r;
        r.attribution = {std::move(id), "@ada/racer", std::move(version), "hash"};
        r.visibility = visibility;
        return r;
    }
    // The comparison of the current mod the form keeps, against `server` of release r1.
    void keep_comparison(std::vector<protocol::RevisionFile> local, std::vector<protocol::RevisionFile> server,
                         bool with_release = true) {
        cloud::ServerComparison c;
        c.entry = current->entry;
        c.number = current->fingerprint;
        c.local_files = std::move(local);
        c.server_files = std::move(server);
        // Without a release the comparison stands for a first upload.
        if (with_release) {
            c.project_id = "p1";
            c.release = {"r1", "1.0.0"};
        }
        cloud.submit.comparison = std::move(c);
    }
    static protocol::RevisionFile file(std::string path, std::string_view bytes) {
        // The hash and the size come from the same bytes, so two entries made from equal text
        // compare as unchanged.
        return {std::move(path), base::sha256_hex(bytes), bytes.size()};
    }
    std::size_t requests_to(std::string_view path) {
        const std::vector<SeenRequest> seen = api.requests();
        // Counted by path alone, whatever the method.
        return std::size_t(std::ranges::count(seen, path, &SeenRequest::path));
    }

    // Whether the last frame drew anything in that colour.
    bool drew_text_in(ui::gui::Color32 colour) const {
        // Looks for the exact packed colour, opacity included, in the vertices of the frame's draw
        // lists. Any shape in that colour counts, not text alone, and before a first frame there
        // is nothing to search.
        const ImU32 wanted = IM_COL32(colour.r, colour.g, colour.b, colour.a);
        if (meshes)
            for (const ImDrawList* list : meshes->CmdLists)
                for (const ImDrawVert& v : list->VtxBuffer)
                    if (v.col == wanted) return true;
        return false;
    }

    TempFolder root;
    std::optional<cloud::publish::LocalMod> current;
};

TEST_F(SubmitSteps, TheStepRowNamesItsStepsAndTheirPlace) {
    frame();
    for (const auto& [label, description, selected] :
         {std::tuple{"1 Name", "Step 1, Name", true}, {"2 Files", "Step 2, Files", false},
          {"3 Release", "Step 3, Release", false}}) {
        // The label carries the number and name, while the description spells the place out for
        // assistive tools.
        const ui::gui::AccessNode& step = node(label);
        EXPECT_EQ(step.description, description);
        EXPECT_EQ(step.selected, selected) << label;
    }
    EXPECT_TRUE(shows("\u203a"));
    click("3 Release");
    EXPECT_EQ(cloud.submit.step, Step::Release) << "any step may be chosen directly";
    EXPECT_EQ(node("3 Release").selected, true);

    // A different entry path is what makes the form start over, so the step chosen above is
    // forgotten. The project now has a release and its name is settled, so the Name step goes and
    // the other two are numbered anew.
    current->entry = mods() / "racer/other.rn";  // another mod: the form starts again
    project({release("r1", "1.0.0")});
    frame();
    EXPECT_FALSE(shows("1 Name"));
    EXPECT_EQ(node("1 Files").description, "Step 1, Files");
    EXPECT_EQ(node("1 Files").selected, true) << "a shared project starts at Files";
    EXPECT_TRUE(shows("2 Release"));
}

TEST_F(SubmitSteps, NamesAreCheckedBeforeNext) {
    frame();
    EXPECT_TRUE(shows("Players know it by its package and name. They're set until it's first submitted, then they stay."));
    const std::string refused = "Names use lowercase letters, digits, - and _.";
    // One byte over the limit of 64, no name at all, and a capital letter.
    for (const std::string& name : {std::string(65, 'a'), std::string(), std::string("Racer")}) {
        cloud.submit.name = name;
        frame();
        EXPECT_TRUE(shows(refused)) << name;
        click("Next");
        EXPECT_EQ(cloud.submit.step, Step::Name) << name;
    }
    cloud.submit.name = std::string(64, 'a');
    frame();
    EXPECT_FALSE(shows(refused)) << "64 bytes are enough";

    cloud.submit.name = "my-mod_2";
    frame();
    EXPECT_FALSE(shows(refused));
    // The note appears because the name now differs from the folder, which is still mods/racer.
    EXPECT_TRUE(shows("Its folder moves to mods/my-mod_2 when you submit it."));
    click("Next");
    EXPECT_EQ(cloud.submit.step, Step::Files);
}

TEST_F(SubmitSteps, TheNameFieldAndTheNamespaceFeedTheForm) {
    frame();
    const ui::gui::AccessNode* name_field = nullptr;
    // The field is looked up by its role, and the last text input in the tree is taken.
    for (const auto& [id, n] : tree->nodes)
        if (n.role == ui::gui::Role::TextInput) name_field = &n;
    ASSERT_NE(name_field, nullptr);
    const auto at = access_lookup::point_in(name_field);
    // Clicking puts the cursor in the field, and the typed digit is added to the "racer" already
    // there.
    click_at(at->first, at->second);
    type("2");
    EXPECT_EQ(cloud.submit.name, "racer2");

    // The first click opens the package list by its present value, which makes @studio available
    // to the second.
    click("@ada");
    click("@studio");
    EXPECT_EQ(cloud.submit.name_space, "studio");
    EXPECT_TRUE(shows("Its folder moves to mods/@studio/racer2 when you submit it."));

    // Neither the account's own name nor a claimed package, so Next must not leave the step.
    cloud.submit.name_space = "nope";
    frame();
    EXPECT_TRUE(shows("@nope isn't one of your packages: claim it in Account, or choose another."));
    click("Next");
    EXPECT_EQ(cloud.submit.step, Step::Name);
}

TEST_F(SubmitSteps, ATakenFolderBlocksAndTheOwnFolderNeedsNoNote) {
    root.write("mods/@studio/taken/mod.rn", "x");
    frame();
    // The mod's own folder exists too, but it is where the mod already lies, so it is neither a
    // conflict nor a move.
    EXPECT_TRUE(access_lookup::labels_starting(tree, "Its folder moves").empty()) << "its own folder";
    cloud.submit.name_space = "studio";
    cloud.submit.name = "taken";
    frame();
    EXPECT_TRUE(shows("mods/@studio/taken is already there: choose another name."));
    click("Next");
    EXPECT_EQ(cloud.submit.step, Step::Name);
}

TEST_F(SubmitSteps, ASingleFileModKeepsItsName) {
    root.write("mods/solo.rn", "fn solo() {}\n");
    current = cloud::publish::LocalMod{"solo", mods() / "solo.rn", mods() / "solo.rn", false, false, 3};
    frame();
    EXPECT_TRUE(shows("A single-file mod keeps its file's name. Put it in a folder to choose another."));
    // The click opens nothing, as the package choice is disabled for a lone file.
    click("@ada");
    EXPECT_FALSE(shows("@studio")) << "the package row is disabled";
    EXPECT_TRUE(access_lookup::labels_starting(tree, "Its folder moves").empty());
    click("Next");
    EXPECT_EQ(cloud.submit.step, Step::Files);
}

TEST_F(SubmitSteps, UnsavedEditsAskToSaveAndCompareNothing) {
    // A comparison reads the files on disk, which don't hold the edits yet, so its result would be
    // about the wrong text. The flag is set before the first frame because the panel would
    // otherwise start one at once.
    current->has_unsaved_edits = true;
    frame();
    cloud.submit.step = Step::Files;
    frames(3);
    EXPECT_TRUE(shows("Save your changes first."));
    EXPECT_FALSE(cloud.job) << "no comparison";
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(SubmitSteps, AFirstUploadIsComparedByItself) {
    frame();
    click("2 Files");
    EXPECT_TRUE(cloud.job) << "the comparison started";
    EXPECT_TRUE(shows("Comparing with the server\u2026"));
    ASSERT_TRUE(settle_screen());
    frame();
    ASSERT_TRUE(cloud.submit.comparison);
    std::uint64_t total = 0;
    // The expected count and size are taken from the comparison itself, so the test doesn't depend
    // on what else the package holds besides the script.
    for (const protocol::RevisionFile& f : cloud.submit.comparison->local_files) total += f.size;
    EXPECT_TRUE(shows(fmt::format("First upload: {} files, {}.", cloud.submit.comparison->local_files.size(),
                                  cloud::publish::size_text(total))));
    EXPECT_TRUE(api.requests().empty()) << "nothing to ask the server without a release";
}

TEST_F(SubmitSteps, AChangedServerRevisionIsComparedAgain) {
    project({release("r1", "1.0.0")});
    // Routed ahead of time, since the panel asks for r2 by itself as soon as the project lists it.
    api.route("GET", "/api/v1/projects/p1/revisions/r2/files", {{200, {}, "[]"}});
    refilled();
    keep_comparison({file("mod.rn", kRacerScript)}, {file("mod.rn", kRacerScript)});
    frame();
    EXPECT_TRUE(shows("No changes since 1.0.0."));
    EXPECT_FALSE(cloud.job);

    protocol::ModRelease newer = release("r2", "1.1.0");
    cloud.projects[0].versions.push_back(newer);
    // The kept comparison names r1, and the latest release is now r2. That mismatch alone starts a
    // new one, though the mod hasn't changed.
    cloud.projects[0].latest = newer;
    frame();
    EXPECT_TRUE(cloud.job) << "a comparison against r2 started by itself";
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(requests_to("/api/v1/projects/p1/revisions/r2/files"), 1u);
    ASSERT_TRUE(cloud.submit.comparison && cloud.submit.comparison->release);
    EXPECT_EQ(cloud.submit.comparison->release->first, "r2");
}

TEST_F(SubmitSteps, TheSummaryCountsTheChanges) {
    project({release("r1", "1.0.0")});
    frame();
    const std::string big(3000, 'x');
    // big.bin is missing on the server, mod.rn differs and same.rn is equal. The upload counts the
    // new and changed files alone: 3000 + 16 bytes, without the one byte of same.rn.
    keep_comparison({file("art/big.bin", big), file("mod.rn", "fn main() { 2 }\n"), file("same.rn", "s")},
                    {file("mod.rn", kRacerScript), file("old.rn", "o"), file("same.rn", "s")});
    frame();
    EXPECT_TRUE(shows(fmt::format("Since 1.0.0: 1 new, 1 changed, 1 removed. Uploads {} (1 files stay as they are).",
                                  cloud::publish::size_text(3000 + 16))));
    EXPECT_TRUE(access_lookup::labels_starting(tree, "\u21c5").empty()) << "no link: no diverged line";
}

TEST_F(SubmitSteps, ACopyBehindTheServerSaysHowInItsColour) {
    project({release("r0", "0.9.0"), release("r1", "1.0.0")});
    protocol::Installed link;
    link.project = "p1";
    link.revision = "r0";
    link.name = "racer";
    link.entry = "mod.rn";
    link.version = "0.9.0";
    link.server = api.url();
    // Packed under the published name and version, so the hash is the one an unedited copy of
    // 0.9.0 would have.
    const cloud::publish::LocalMod linked{"@ada/racer", current->folder, current->entry, true};
    const std::string unedited = cloud::publish::build_upload_package(linked, "racer", "0.9.0", {}).value().content_hash().value();
    refilled();
    keep_comparison({file("mod.rn", kRacerScript)}, {file("mod.rn", "fn newer() {}\n")});
    // The link says 0.9.0 in both rounds and the server is at 1.0.0. A hash that fits the folder
    // means the copy is merely behind; any other means it was edited as well, which is a
    // divergence.
    for (const auto& [hash, line, colour] :
         {std::tuple{unedited,
                     "\u2193 Server 1.0.0 is newer than your copy (0.9.0) \u2014 update from Versions before submitting.",
                     ui::gui::Color32{100, 175, 245, 255}},
          {std::string("edited-since"),
           "\u21c5 Diverged: local edited on 0.9.0, server is at 1.0.0 \u2014 inspect diffs before submitting.",
           ui::gui::Color32{240, 150, 80, 255}}}) {
        link.hash = hash;
        // Rewritten in each round, and the frames after it let the panel take up the new hash.
        ASSERT_TRUE(protocol::write_link_file(protocol::link_file_path(current->folder, true), link));
        frames(2);
        EXPECT_TRUE(shows(line)) << line;
        EXPECT_TRUE(drew_text_in(colour)) << line;
    }
}

TEST_F(SubmitSteps, DiffsDownloadTheRevisionOnce) {
    root.write("mods/racer/b.rn", "fn b() {}\n");
    project({release("r1", "1.0.0")});
    const protocol::DownloadPackage served =
        published_package("@ada/racer", "1.0.0", "r1", {{"mod.rn", "fn old() {}\n"}, {"b.rn", "fn c() {}\n"}}, "p1");
    api.route("GET", "/api/v1/projects/p1/revisions/r1/package", {{200, {}, protocol::to_json(served)}});
    refilled();
    keep_comparison({file("b.rn", "fn b() {}\n"), file("mod.rn", kRacerScript)},
                    {file("b.rn", "fn c() {}\n"), file("mod.rn", "fn old() {}\n")});
    frame();
    const std::vector<const ui::gui::AccessNode*> diffs = access_lookup::nodes_labelled(tree, "Diff");
    ASSERT_EQ(diffs.size(), 2u);
    const auto first = access_lookup::point_in(diffs[0]);
    // Opening the first diff fetches the whole package of r1, which brings the text of both files.
    click_at(first->first, first->second);
    ASSERT_TRUE(settle_screen());
    frames(2);  // the open diff's area takes its height
    EXPECT_TRUE(shows("+fn b() {}"));
    // The opened row now offers Hide, so the first Diff left belongs to the other file. It has
    // also moved down, so its place has to be found again.
    const auto second = access_lookup::point_in(access_lookup::nodes_labelled(tree, "Diff").front());
    click_at(second->first, second->second);
    frames(2);
    EXPECT_TRUE(shows("+fn main() {}"));
    EXPECT_EQ(requests_to("/api/v1/projects/p1/revisions/r1/package"), 1u) << "the second diff downloads nothing";
    EXPECT_EQ(cloud.submit.expanded_files, (std::set<std::string>{"b.rn", "mod.rn"}));
}

TEST_F(SubmitSteps, BinaryOddAndVanishingFilesKeepTheStepStanding) {
    // The length is given because the text begins with a zero byte, at which a plain literal would
    // end.
    root.write("mods/racer/art.bin", std::string("\0\xff\xfe", 3));
    project({release("r1", "1.0.0")});
    refilled();
    keep_comparison({file("art.bin", std::string("\0\xff\xfe", 3)), file("mod.rn", kRacerScript),
                     file("\xff\xfe.rn", "odd")},
                    {file("art.bin", "old"), file("mod.rn", "fn old() {}\n")});
    // An empty map that is present counts as loaded, so the open rows start no download.
    cloud.submit.comparison->server_texts.emplace();  // nothing to fetch
    cloud.submit.expanded_files = {"art.bin", "mod.rn"};
    frames(2);
    EXPECT_TRUE(shows("  (binary file)"));
    EXPECT_TRUE(shows("+fn main() {}"));
    EXPECT_TRUE(shows("\xff\xfe.rn"));

    // The diff reads the file from disk and loses its lines. The summary keeps using the stored
    // list, in which mod.rn still counts: 3 + 13 + 3 = 19 bytes.
    fs::remove(current->folder / "mod.rn");  // deleted while its diff is open
    frames(3);
    EXPECT_FALSE(shows("+fn main() {}"));
    EXPECT_TRUE(shows("Since 1.0.0: 1 new, 2 changed, 0 removed. Uploads " +
                      cloud::publish::size_text(3 + kRacerScript.size() + 3) + " (0 files stay as they are)."))
        << "the comparison stands until it is made again";
}

TEST_F(SubmitSteps, LeavingOutAndUploadingAgainRewriteTheIgnoreFile) {
    root.write("mods/racer/art/a.png", "png");
    refilled();
    // Stored without a release, so both files are part of a first upload and the art folder can be
    // left out.
    keep_comparison({file("art/a.png", "png"), file("mod.rn", kRacerScript)}, {}, false);
    cloud.submit.step = Step::Files;
    frame();
    click("Leave out art");
    EXPECT_EQ(cloud::publish::read_ignore_file(current->folder), (std::vector<std::string>{"art"}));
    // The list changed on disk, so the old comparison no longer holds: either a new one is already
    // running or the old one has been dropped.
    EXPECT_TRUE(cloud.job || !cloud.submit.comparison) << "compared again";
    ASSERT_TRUE(settle_screen());
    frame();
    ASSERT_TRUE(cloud.submit.comparison);
    // The new comparison records the patterns it was made with, and the "Left out" row can be
    // drawn from them.
    EXPECT_EQ(cloud.submit.comparison->ignore_patterns, (std::vector<std::string>{"art"}));
    EXPECT_TRUE(shows("Left out:"));
    EXPECT_TRUE(shows("art \u2715"));
    click("Upload art again");
    // Uploading it again takes the pattern out of the file, which leaves the list empty.
    EXPECT_EQ(cloud::publish::read_ignore_file(current->folder), std::vector<std::string>{});
    ASSERT_TRUE(settle_screen());
    frame();
    EXPECT_FALSE(shows("Left out:"));
}

TEST_F(SubmitSteps, AFailedComparisonOffersARetry) {
    project({release("r1", "1.0.0")});
    // The answers are used in order: the first comparison fails and the retry gets the second.
    api.route("GET", "/api/v1/projects/p1/revisions/r1/files", {{500, {}, R"({"error":"down"})"}, {200, {}, "[]"}});
    frame();
    cloud.submit.step = Step::Files;
    frame();
    ASSERT_TRUE(settle_screen());
    // Two more frames give the panel the chance to start again, which it must not do: a server
    // that is down would otherwise be asked in every frame.
    frames(2);
    EXPECT_TRUE(shows("Retry comparison"));
    EXPECT_TRUE(shows("Comparing with the server\u2026"));
    EXPECT_FALSE(cloud.job) << "no retry by itself";
    click("Retry comparison");
    // The click clears the failure, which is what kept the panel from comparing.
    EXPECT_FALSE(cloud.submit.failed_comparison);
    ASSERT_TRUE(settle_screen());
    frame();
    EXPECT_EQ(access_lookup::labels_starting(tree, "Since 1.0.0: ").size(), 1u) << "the retried comparison arrived";
    EXPECT_FALSE(shows("Retry comparison"));
}

}  // namespace
