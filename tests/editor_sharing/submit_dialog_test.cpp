// The Release step of the sync-status panel: waiting for the comparison, the unchanged
// cases, the version and requirement rows, draft and sharing, the button's text and
// enabling, and the submit with its folder move.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/sha256.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/upload_package.h"
#include "cloud_screen_harness.h"
#include "editor/sharing/sync_status_panel.h"
#include "job_in_flight.h"
#include "protocol/json.h"
#include "protocol/link_file.h"
#include "protocol/requests.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using protocol::Visibility;

// Drives the last step of the submit panel, with routed server answers and a real mod in a
// temporary folder. A test lists a project if it needs one, then at_release lets the panel's own
// first comparison finish and puts a chosen one in its place; after that the test edits the form
// in `cloud.submit`, clicks, and checks labels, requests and files on disk. The project has to be
// set before at_release, which takes the release from it, and accept_release before the click that
// uploads. This text is the label of the rights tick box and must match it exactly, since clicks
// go by label.
constexpr std::string_view kRights =
    "I made it or have the rights to everything in it, and it follows the sharing rules: no chat, no links, no adult "
    "content, no gore";

class ReleaseStep : public CloudScreenTest {
protected:
    ReleaseStep() {
        // The mod has to exist on disk, because the comparison, the upload and the folder move
        // work on the real folder.
        root.write("mods/racer/mod.rn", "fn main() {}\n");
        cloud = signed_in();
        cloud.namespaces = {"studio"};
        current = cloud::publish::LocalMod{"racer", mods() / "racer", mods() / "racer/mod.rn", true, false, 7};
        screen = [&] { editor::sharing::sync_status_panel(cloud, mods(), current); };
        height = 1400;  // the whole step with its full sharing settings
    }
    fs::path mods() const { return root / "mods"; }

    // The last element becomes the latest release, whatever its version number says, so tests list
    // releases from oldest to newest.
    void project(std::vector<protocol::ModRelease> versions) {
        protocol::Project p{"p1", "racer", {"a1", "ada"}, protocol::ProjectRole::Owner, std::nullopt, versions};
        if (!versions.empty()) p.latest = versions.back();
        cloud.projects = {p};
        cloud.open_project = "p1";
        // The panel compares by itself in its first frame and asks for the latest release's files,
        // so this route has to answer. The empty list doesn't matter, as compared() replaces the
        // result.
        api.route("GET", fmt::format("/api/v1/projects/p1/revisions/{}/files", versions.back().attribution.release_id),
                  {{200, {}, "[]"}});
    }
    static protocol::ModRelease release(std::string id, std::string version, Visibility visibility = Visibility::Public) {
        protocol::ModRelease r;
        r.attribution = {std::move(id), "@ada/racer", std::move(version), "hash"};
        r.visibility = visibility;
        // The "As last time" line reads this back as "play only".
        r.license = protocol::License::PlayOnly;
        return r;
    }
    // The current mod's files as its upload would hold them.
    std::vector<protocol::RevisionFile> local_files() const {
        // Packed the same way as an upload, so that handing this list to compared() as the
        // server's files gives a comparison without changes.
        return cloud::publish::local_file_list(cloud::publish::build_upload_package(*current, "racer", "0.1.0", {}).value());
    }
    // The form's comparison of the current mod: against release r1 of p1 holding `server`, or
    // a first upload.
    void compared(std::optional<std::vector<protocol::RevisionFile>> server) {
        cloud::ServerComparison c;
        // The entry path and the fingerprint tie a comparison to one load of one mod. When either
        // differs from the current mod, the panel treats the comparison as out of date.
        c.entry = current->entry;
        c.number = current->fingerprint;
        c.local_files = local_files();
        // No value means a first upload, with neither project nor release. An empty list is
        // another case: a release exists but holds no files, so all local files count as new.
        if (server) {
            c.server_files = std::move(*server);
            c.project_id = "p1";
            c.release = {cloud.projects.at(0).latest->attribution.release_id,
                         cloud.projects.at(0).latest->attribution.version};
        }
        cloud.submit.comparison = std::move(c);
    }
    // The form refilled for the mod, then at the Release step with `server` compared.
    void at_release(std::optional<std::vector<protocol::RevisionFile>> server) {
        // The first frame fills the form for this mod and starts a comparison. It must have
        // finished before the fixture's own is stored, or its late result would replace that one.
        frame();
        ASSERT_TRUE(settle_screen()) << "the comparison the panel started by itself";
        compared(std::move(server));
        // Set after the first frame, because filling the form for a mod also chooses its step.
        cloud.submit.step = cloud::SubmitStep::Release;
        frame();
    }
    // Gives the first request with this method and path, or nothing. It doesn't tell whether the
    // same request was sent again.
    std::optional<SeenRequest> sent(std::string_view method, std::string_view path) {
        for (const SeenRequest& r : api.requests())
            if (r.method == method && r.path == path) return r;
        return std::nullopt;
    }
    // Answers POST "/projects" with p1, and its release with r-new: the package the upload of
    // `mod` as `version` builds, with the requirement when one is sent.
    void accept_release(const cloud::publish::LocalMod& mod, const std::string& version,
                        std::optional<std::string> requirement = std::nullopt) {
        protocol::Project made{"p1", "racer", {"a1", "ada"}, protocol::ProjectRole::Owner, std::nullopt, {}};
        api.route("POST", "/api/v1/projects", {{200, {}, protocol::to_json(made)}});
        // The name comes from the form as it is now, so this has to run after at_release has
        // filled the form and before a submit resets it.
        protocol::DraftPackage package = cloud::publish::build_upload_package(mod, cloud.submit.name, version, {}).value();
        // Goes in before the hash is taken below, so that the hash is that of the package
        // including its requirement.
        if (requirement) package.client_version = requirement;
        protocol::DraftRevision revision;
        revision.project_id = "p1";
        revision.uploaded_by = {"a1", "ada"};
        revision.entry = package.entry;
        revision.release = release("r-new", version);
        revision.release.attribution.content_hash = package.content_hash().value();
        api.route("POST", "/api/v1/projects/p1/release", {{200, {}, protocol::to_json(revision)}});
    }
    TempFolder root;
    std::optional<cloud::publish::LocalMod> current;
};


TEST_F(ReleaseStep, WaitsForAComparisonOfThisMod) {
    project({release("r1", "1.0.0")});
    // With no files on the server mod.rn counts as new, so there is something to submit, and the
    // proposed version is the next patch after 1.0.0.
    at_release(std::vector<protocol::RevisionFile>{});
    EXPECT_TRUE(shows("Submit 1.0.1"));
    current->fingerprint = 8;  // edited and saved since: the comparison is of another load
    cloud.job.reset();
    frame();
    EXPECT_TRUE(shows("Comparing with the server\u2026"));
    EXPECT_FALSE(shows("Submit 1.0.1"));
}

TEST_F(ReleaseStep, NothingToSubmitAfterAnUnchangedRelease) {
    project({release("r1", "1.0.0")});
    // The server holds the same files as the folder, which leaves nothing to upload. The panel
    // then drops the version row and disables the button.
    at_release(local_files());
    EXPECT_TRUE(shows("1.0.0 is submitted, and nothing has changed since."));
    EXPECT_FALSE(node("Nothing to submit").enabled);
    EXPECT_TRUE(shows(editor::sharing::more_button_label));
    EXPECT_FALSE(shows("Version"));

    // The files are still the same. A permission the release didn't have is reason enough for a
    // new one, so the next patch version is offered again.
    cloud.mod_permissions = {protocol::Scope::RoomsPlay};  // asks for more than the release had
    frame();
    EXPECT_FALSE(shows("Nothing to submit"));
    EXPECT_TRUE(shows("Submit 1.0.1"));
}

TEST_F(ReleaseStep, AnUnchangedDraftIsPublishedAsItIs) {
    project({release("r1", "1.0.0", Visibility::Draft)});
    cloud.submit.draft = true;
    at_release(local_files());
    // Set a second time because at_release draws the frame that fills the form, which may have
    // written this flag. The flag would otherwise hide the rights statement, but making an
    // existing draft public needs it.
    cloud.submit.draft = true;
    frame();
    EXPECT_TRUE(shows("No changes since 1.0.0 (a draft): submit it as it is."));
    EXPECT_FALSE(field("Version"));
    EXPECT_FALSE(shows("Draft: only you and people with access see it"));
    EXPECT_TRUE(shows(kRights)) << "the sharing rows, even for a form marked draft";
    // The draft keeps its own number and isn't bumped to 1.0.1, which is why no version field is
    // drawn above.
    EXPECT_TRUE(shows("Submit 1.0.0")) << "the draft's version";
}

TEST_F(ReleaseStep, TakenVersionsAreBumpedUnlessTypedByHand) {
    // The version "bad" can't be parsed and is skipped when the highest is looked for. The bumps
    // all start from 0.1.1: major 1.0.0, minor 0.2.0 and patch 0.1.2.
    project({release("r1", "0.1.0"), release("r2", "bad"), release("r3", "0.1.1")});
    at_release(std::vector<protocol::RevisionFile>{});
    // Written into the form without marking it as typed by hand, so the panel is free to replace
    // the taken 0.1.0.
    cloud.submit.version = "0.1.0";
    frame();
    EXPECT_EQ(cloud.submit.version, "0.1.2") << "above the highest parsable version";
    EXPECT_TRUE(shows("(now 0.1.1)"));
    EXPECT_TRUE(shows("Major 1.0.0"));
    EXPECT_TRUE(shows("Minor 0.2.0"));
    EXPECT_EQ(node("Patch 0.1.2").selected, true);

    type_into("Version", "");
    // The field holds 0.1.2, so five backspaces empty it before the new text is typed.
    for (int i = 0; i < 5; ++i) press(ImGuiKey_Backspace);
    type("0.1.1");
    press(ImGuiKey_Enter);
    // This flag stops the automatic bump. A taken version typed by hand is kept and refused with a
    // message, so the user's text doesn't change under their hands.
    EXPECT_TRUE(cloud.submit.version_edited);
    EXPECT_EQ(cloud.submit.version, "0.1.1");
    EXPECT_TRUE(shows("0.1.1 is taken: pick the next one."));
    EXPECT_FALSE(node("Submit 0.1.1").enabled);

    // The flag is still set from the typing above, so this text stays as it is and gets the
    // message about its form.
    cloud.submit.version = "one";
    frame();
    EXPECT_TRUE(shows("Use a version like 1.2.0."));
    click("Minor 0.2.0");
    EXPECT_EQ(cloud.submit.version, "0.2.0");
    // Choosing a bump clears the flag, which lets the panel move the version on by itself again.
    EXPECT_FALSE(cloud.submit.version_edited);
}

TEST_F(ReleaseStep, WithoutAProjectTheBumpsStartFromNothing) {
    at_release(std::nullopt);
    EXPECT_EQ(cloud.submit.version, "0.1.0");
    // With no release the bumps count from 0.0.0. The form's own start of 0.1.0 is therefore the
    // same as the minor bump.
    for (const char* bump : {"Major 1.0.0", "Minor 0.1.0", "Patch 0.0.1"}) EXPECT_TRUE(shows(bump)) << bump;
    EXPECT_TRUE(access_lookup::labels_starting(tree, "(now").empty());
    EXPECT_TRUE(access_lookup::labels_starting(tree, "As last time").empty());
    EXPECT_TRUE(shows("(this app is 0.4.0)"));
    // The suggested requirement is made from this app's own version, 0.4.0, and is a placeholder:
    // the field itself stays empty.
    EXPECT_EQ(field("Client version")->placeholder, ">=0.4.0");
}

TEST_F(ReleaseStep, TheRequirementIsChecked) {
    at_release(std::nullopt);
    const std::string refused = "Use a version requirement like >=0.1.0 or ^0.1.0.";
    // Empty text and text of spaces mean that no requirement is given, so neither is refused.
    for (const auto& [text, wrong] : {std::pair{"nonsense", true}, {">=0.1.0", false}, {"   ", false}, {"", false}}) {
        cloud.submit.requirement = text;
        frame();
        EXPECT_EQ(shows(refused), wrong) << '"' << text << '"';
    }
}

TEST_F(ReleaseStep, OddTextsAreRefusedNotSent) {
    at_release(std::nullopt);
    // The statement is ticked first, so that a disabled button below can be put down to the odd
    // text alone.
    click(kRights);
    // In turn: a part too few, a leading letter, a leading zero, a trailing space, digits from
    // another script, bytes that aren't UTF-8, and nothing at all.
    for (const std::string version : {"1.2", "v1.2.0", "01.2.0", "1.2.0 ", "\u0661.\u0662.\u0660", "\xff\xfe.0.0", ""}) {
        cloud.submit.version = version;
        // Without this mark the panel could swap the odd version for one of its own before the
        // message is checked.
        cloud.submit.version_edited = true;
        frame();
        EXPECT_TRUE(shows("Use a version like 1.2.0.")) << version;
        EXPECT_FALSE(node(fmt::format("Submit {}", version)).enabled) << version;
    }
    // A good version again, so that the requirement is the one thing left to refuse.
    cloud.submit.version = "0.1.0";
    cloud.submit.requirement = "\xff>=1";
    frame();
    EXPECT_TRUE(shows("Use a version requirement like >=0.1.0 or ^0.1.0."));
    EXPECT_FALSE(node("Submit 0.1.0").enabled);
    EXPECT_TRUE(api.requests().empty()) << "nothing was sent";
    EXPECT_TRUE(fs::exists(mods() / "racer/mod.rn")) << "nothing moved";

    const auto at = access_lookup::point_in(field("What changed (optional)"));
    ASSERT_TRUE(at);
    click_at(at->first, at->second);
    // Typed through the field and not written into the form, because the limit is the field's: of
    // 2100 characters the last 100 are dropped.
    type(std::string(2100, 'x'));
    EXPECT_EQ(cloud.submit.changelog.size(), 2000u) << "the field takes 2000 characters";
}

TEST_F(ReleaseStep, ADraftNeedsNoSharing) {
    at_release(std::nullopt);
    EXPECT_FALSE(node("Submit 0.1.0").enabled) << "the rights statement is not ticked";
    // The rights statement is still unticked here. A draft isn't shared, so the panel drops the
    // sharing rows and enables the button without it.
    click("Draft: only you and people with access see it");
    EXPECT_TRUE(shows("Upload draft 0.1.0"));
    EXPECT_TRUE(node("Upload draft 0.1.0").enabled);
    EXPECT_FALSE(shows(kRights));
    EXPECT_FALSE(shows("Submit to share with everyone"));
}

TEST_F(ReleaseStep, AsLastTimeUntilChanged) {
    protocol::ModRelease shared = release("r1", "1.0.0");
    // Of the three flags only the second is set, and the summary words it as "mild language".
    // Flags that are false add nothing to the line.
    shared.tags = protocol::ContentTags{protocol::Violence::Cartoon, protocol::Fear::Horror, false, true, false};
    project({shared});
    at_release(std::vector<protocol::RevisionFile>{});
    EXPECT_TRUE(shows("As last time: to everyone, play only, Cartoon violence, Horror, mild language."));
    EXPECT_FALSE(shows("Submit to share with everyone"));
    EXPECT_TRUE(shows(
        "Submitting asks for it to be shared with everyone. It doesn't mean it will be: a moderator may approve it, "
        "send it back, or never look at it, and there's no timeline."));
    // Opening the settings swaps the one-line summary for the full rows, which begin with the last
    // release's answers and not with blanks.
    click("Change who it's for, the license and the content answers");
    EXPECT_TRUE(cloud.submit.settings_open);
    EXPECT_TRUE(shows("Submit to share with everyone"));
    EXPECT_TRUE(shows("Cartoon")) << "the violence drop-down";
    EXPECT_TRUE(shows("Horror"));
    EXPECT_EQ(node("Mild language in names or text").checked, true);
    EXPECT_EQ(node("play it").checked, true);
}

TEST_F(ReleaseStep, NoTagsAndNoGroups) {
    project({release("r1", "1.0.0")});
    at_release(std::vector<protocol::RevisionFile>{});
    EXPECT_TRUE(shows("As last time: to everyone, play only, no content tags."));
    cloud.submit.settings_open = true;
    frame();
    click("Share with my groups");
    EXPECT_TRUE(shows("No groups yet (make one in Account)."));
    // Ticked so that the missing group is what still keeps the button disabled.
    click(kRights);
    EXPECT_FALSE(node("Share 1.0.1 with my groups").enabled) << "no group chosen";
}

TEST_F(ReleaseStep, TheButtonSaysWhoSubmits) {
    cloud.groups = {protocol::GroupView{}};
    cloud.groups[0].id = "g1";
    cloud.groups[0].name = "Class";
    at_release(std::nullopt);
    EXPECT_TRUE(shows("Submit 0.1.0"));
    click("Share with my groups");
    click("Class");
    // The form stores the group's id, though the row is found by its name.
    EXPECT_EQ(cloud.submit.groups, (std::vector<std::string>{"g1"}));
    EXPECT_TRUE(shows("Share 0.1.0 with my groups"));
    cloud.account_status = protocol::AccountStatus{};
    cloud.account_status->limited = true;
    frame();
    // The group chosen above is still set, so a limited account's wording wins over the one for
    // sharing with groups. Until a guardian is known, "your guardian" fills the name's place.
    EXPECT_TRUE(shows("Ask @your guardian to submit 0.1.0"));
    cloud.account_status->guardian = "mum";
    frame();
    EXPECT_TRUE(shows("Ask @mum to submit 0.1.0"));
}

TEST_F(ReleaseStep, ANewerServerRevisionMustBeOverwrittenOnPurpose) {
    project({release("r0", "0.9.0"), release("r1", "1.0.0")});
    protocol::Installed link;
    link.project = "p1";
    link.revision = "r0";
    link.version = "0.9.0";
    // This hash doesn't fit the folder, so the copy counts as edited. As the link also names r0
    // while the server is at r1, both sides have moved on, and the panel calls that diverged.
    link.hash = "not-this-folder";
    link.server = api.url();
    // Written before the first frame, so that the panel finds the link when it fills the form.
    ASSERT_TRUE(protocol::write_link_file(protocol::link_file_path(current->folder, true), link));
    at_release(std::vector<protocol::RevisionFile>{});
    // With the statement ticked, the divergence alone holds the button back until the overwrite
    // box is ticked.
    click(kRights);
    EXPECT_EQ(access_lookup::labels_starting(tree, "\u26a0 Diverged").size(), 1u);
    EXPECT_FALSE(node("Submit 1.0.1").enabled);
    click("Overwrite newer server version anyway");
    EXPECT_TRUE(node("Submit 1.0.1").enabled);
}

TEST_F(ReleaseStep, SubmitSendsTheReleaseAndResetsTheForm) {
    project({release("r1", "0.1.0")});
    at_release(std::vector<protocol::RevisionFile>{});
    cloud.submit.changelog = "  Faster laps  ";
    cloud.submit.requirement = " ^0.3.0 ";
    // The groups stay in the form and go out with the request, while the visibility, checked below
    // as Public, says who it is for.
    cloud.submit.groups = {"g9"};  // chosen once, then switched back to everyone
    click(kRights);
    accept_release(*current, "0.1.1", "^0.3.0");
    click("Submit 0.1.1");
    ASSERT_TRUE(settle_screen());
    const std::optional<SeenRequest> posted = sent("POST", "/api/v1/projects/p1/release");
    ASSERT_TRUE(posted);
    const auto body = protocol::from_json<protocol::ReleaseRequest>(posted->body);
    ASSERT_TRUE(body) << posted->body;
    EXPECT_EQ(body->version, "0.1.1");
    EXPECT_EQ(body->changelog, "Faster laps");
    EXPECT_EQ(body->client_version, "^0.3.0");
    // The base is the release the comparison was made against, so the server is told which state
    // this upload builds on.
    EXPECT_EQ(body->base, "r1");
    ASSERT_TRUE(body->publish);
    EXPECT_EQ(body->publish->visibility, Visibility::Public);
    EXPECT_EQ(body->publish->groups, (std::vector<std::string>{"g9"}));
    EXPECT_TRUE(body->publish->rights && body->publish->rules);
    EXPECT_FALSE(sent("POST", "/api/v1/projects")) << "the project is there";

    EXPECT_EQ(cloud.submit.changelog, "");
    // The tick is dropped along with the texts, so the statement has to be made again for the next
    // release.
    EXPECT_FALSE(cloud.submit.rights);
    // The test plays the refreshed project list here. The comparison below must come after it,
    // since it takes its release from `latest`, now r-new.
    cloud.projects[0].versions.push_back(release("r-new", "0.1.1"));
    cloud.projects[0].latest = cloud.projects[0].versions.back();
    compared(std::vector<protocol::RevisionFile>{});
    frame();
    // 0.1.1 is now taken as well, so the form goes on to the next patch.
    EXPECT_EQ(cloud.submit.version, "0.1.2");
    EXPECT_TRUE(shows("\u2713 " + cloud.submit.last_message.value_or("?")));
}

TEST_F(ReleaseStep, AFirstSubmitMovesTheFolderToItsPackage) {
    // The editor's part: its mod follows the move.
    screen = [&] {
        // The panel moves the folder but doesn't change the mod it was given. Without the swap
        // below, `current` would go on pointing at a folder that is gone. The check on the old
        // folder makes the swap happen once, as the new folder no longer matches it.
        editor::sharing::sync_status_panel(cloud, mods(), current);
        if (const auto& move = cloud.finished_move; move && current->folder == move->old_folder)
            current = cloud::publish::LocalMod{move->new_name, move->new_folder, move->new_folder / "mod.rn", true, false, 7};
    };
    at_release(std::nullopt);
    cloud.submit.name_space = "studio";
    // An earlier check of this mod is kept under its entry path and fingerprint. The test plants
    // one to see that the path is rewritten when the folder moves.
    cloud.checked_mod.emplace(current->entry, current->fingerprint);
    cloud.submit.requirement = "   ";
    click(kRights);
    cloud::publish::LocalMod after = *current;
    // The package goes out under the new name, but its files are still read from the old folder.
    // So the expected answer has to be made before the click that moves them.
    after.name = "@studio/racer";
    accept_release(after, "0.1.0");
    const std::optional<std::string> own_requirement =
        cloud::publish::build_upload_package(after, "racer", "0.1.0", {}).value().client_version;
    click("Submit 0.1.0");
    const fs::path moved = mods() / "@studio/racer";
    // The move is done by the click itself, before the request is answered, so the old folder is
    // already gone without waiting for the upload.
    EXPECT_FALSE(fs::exists(mods() / "racer"));
    EXPECT_TRUE(fs::is_regular_file(moved / "mod.rn"));
    ASSERT_TRUE(cloud.finished_move);
    EXPECT_EQ(cloud.finished_move->old_name, "racer");
    EXPECT_EQ(cloud.finished_move->new_name, "@studio/racer");
    EXPECT_EQ(cloud.finished_move->old_folder, mods() / "racer");
    EXPECT_EQ(cloud.finished_move->new_folder, moved);
    // The form and the earlier check both follow to the new path. If they kept the old one, the
    // moved mod would look like a different mod and lose them.
    EXPECT_EQ(cloud.submit.entry, moved / "mod.rn");
    EXPECT_EQ(cloud.checked_mod->first, moved / "mod.rn");
    ASSERT_TRUE(settle_screen());
    const std::optional<SeenRequest> posted = sent("POST", "/api/v1/projects/p1/release");
    ASSERT_TRUE(posted);
    EXPECT_EQ(protocol::from_json<protocol::ReleaseRequest>(posted->body).value().client_version,
              own_requirement)
        << "a requirement of spaces is none: the package keeps its own";
    EXPECT_TRUE(sent("POST", "/api/v1/projects")) << "a first submit makes the project";
    EXPECT_TRUE(fs::exists(protocol::link_file_path(moved, true))) << "the link is written in the new place";
}

TEST_F(ReleaseStep, AMoveOntoSomethingUploadsNothing) {
    // This folder has no mod.rn, and it still blocks the move: anything at the target is enough.
    root.write("mods/@studio/racer/other.rn", "x");
    at_release(std::nullopt);
    cloud.submit.name_space = "studio";
    click(kRights);
    click("Submit 0.1.0");
    EXPECT_EQ(cloud.status, (mods() / "@studio/racer").string() + " is already there");
    EXPECT_TRUE(fs::exists(mods() / "racer/mod.rn"));
    // The move comes before the upload, so when it is refused no job starts, no request goes out
    // and the mod stays where it was.
    EXPECT_FALSE(cloud.job);
    EXPECT_FALSE(cloud.finished_move);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ReleaseStep, ASingleFileModIsUploadedWhereItLies) {
    root.write("mods/solo.rn", "fn solo() {}\n");
    // The folder and the entry are the same path here, and the first flag is false: the mod is a
    // lone file.
    current = cloud::publish::LocalMod{"solo", mods() / "solo.rn", mods() / "solo.rn", false, false, 3};
    at_release(std::nullopt);
    // A package is chosen, which would move a folder mod, but a lone file has no folder to move.
    cloud.submit.name_space = "studio";
    click(kRights);
    accept_release(*current, "0.1.0");
    click("Submit 0.1.0");
    ASSERT_TRUE(settle_screen());
    EXPECT_TRUE(fs::is_regular_file(mods() / "solo.rn"));
    EXPECT_FALSE(cloud.finished_move);
    EXPECT_TRUE(sent("POST", "/api/v1/projects/p1/release"));
}

TEST_F(ReleaseStep, AClickWaitsOnlyBehindABackgroundJob) {
    at_release(std::nullopt);
    click(kRights);
    // The flag says whether the running job is a background one. Behind a job that isn't, the
    // button is disabled and a click leaves nothing queued, whereas behind a background job the
    // click is kept for later.
    set_job_in_flight(cloud, false);
    frame();
    EXPECT_FALSE(node("Submit 0.1.0").enabled);
    click("Submit 0.1.0");
    EXPECT_FALSE(cloud.queued_job);
    set_job_in_flight(cloud, true);
    frame();
    click("Submit 0.1.0");
    EXPECT_TRUE(cloud.queued_job) << "it runs after the background job";
}

}  // namespace
