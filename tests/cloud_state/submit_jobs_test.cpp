// The submit jobs against the recording server, each over a mods folder of its own and run
// once at once and once out of the queue slot: which requests go out, byte for byte where
// the release request is concerned, and the one event.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "base/base64.h"
#include "base/sha256.h"
#include "cloud/api/server_url.h"
#include "cloud/mod_link.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/upload_package.h"
#include "cloud/submit_jobs.h"
#include "cloud_state_fixture.h"
#include "job_run.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using cloud::CloudEvent;
namespace p = protocol;

// Runs the submit jobs on real files and compares what they send and report with expected text.
// SubmitJobs::run builds the folder, queues the replies in the order the job will ask, runs the
// job by the given route and returns the recorded requests with the event as a line of text. The
// helpers build the server's side; where a job compares hashes, they compute them from the same
// folder, so a match or a mismatch is deliberate. The last two tests do without run: one looks for
// local changes with no server, the other starts a job through CloudState.
const std::string kGameScript = "fn main() {}";
const std::string kUtilScript = "fn util() {}";

// Flattens an event into one line, so that a wrong kind of event shows up as a readable string
// difference. A missing event and the kinds not handled here get lines of their own.
std::string submit_event_line(const std::optional<CloudEvent>& event) {
    if (!event) return "no event";
    // A revision is optional on a submit: with one the line ends in its release id, as in
    // "Submitted: Uploaded draft 1.2.0 with r-new"; publishing an existing release yields no such
    // ending.
    if (const auto* e = std::get_if<CloudEvent::Submitted>(&event->value))
        return "Submitted: " + e->message + (e->revision ? " with " + e->revision->release.attribution.release_id : "");
    if (const auto* e = std::get_if<CloudEvent::SubmitAllDone>(&event->value)) return "SubmitAllDone: " + e->summary;
    if (const auto* e = std::get_if<CloudEvent::ModifiedSinceUpload>(&event->value))
        return "ModifiedSinceUpload: " + e->upload_state;
    if (const auto* e = std::get_if<CloudEvent::Failed>(&event->value)) return "Failed: " + e->message;
    return "another event";
}

// The server's answer to a release of `package`: a revision that records its hash, or another.
p::DraftRevision uploaded_revision(const p::DraftPackage& package, const std::string& release_id, bool same_hash = true) {
    p::DraftRevision revision;
    revision.project_id = "p9";
    revision.release.visibility = p::Visibility::Draft;
    // By default the hash is computed from the package itself, so the job's comparison succeeds if
    // it builds the same package. With same_hash false it is 64 times the letter f, the length of
    // a SHA-256 in hex but not the package's hash.
    revision.release.attribution = {release_id, "@ada/" + package.name, package.version,
                                    same_hash ? package.content_hash().value() : std::string(64, 'f')};
    revision.release.publisher = {"a1", "ada"};
    revision.uploaded_by = {"a1", "ada"};
    revision.entry = package.entry;
    return revision;
}

ScriptedReply json_reply(const std::string& body) { return {200, {}, body}; }

// "{"path":..,"data":..}" of a script as the release request carries it.
std::string sent_file(const std::string& path, const std::string& bytes) {
    // Doubled braces are fmt's escape for a literal brace. The path goes in without JSON escaping,
    // so it must hold no quotes or backslashes.
    return fmt::format(R"({{"path":"{}","data":"{}"}})", path, base::base64_encode(bytes));
}

// A project of the account with its latest release and versions.
p::Project account_project(const std::string& id, const std::string& name, const std::string& mod_id,
                           const std::string& latest_version, std::vector<std::string> versions) {
    p::Project project;
    project.id = id;
    project.name = name;
    project.role = p::ProjectRole::Owner;
    p::ModRelease latest;
    // The release id is built from the project id: p-my gives r-p-my, which the expected request
    // paths below rely on.
    latest.attribution = {"r-" + id, mod_id, latest_version, std::string(64, 'c')};
    for (const std::string& version : versions) {
        p::ModRelease release = latest;
        release.attribution.version = version;
        project.versions.push_back(std::move(release));
    }
    // Moved last, because the loop above copies from it.
    project.latest = std::move(latest);
    return project;
}

// Runs one job per call in a world of its own, so that a test can repeat a case for each route
// without files, links or requests left from the run before.
class SubmitJobs : public CloudStateTest {
protected:
    struct Run {
        std::vector<std::string> requests;
        std::string event;
    };

    // A fresh mods folder holding "@ada/game" (two scripts) and whatever `prepare` adds; the
    // job made for it runs with `replies` queued, which `answers` may compute from the folder.
    Run run(JobRoute route, const std::function<std::vector<ScriptedReply>(const fs::path&)>& answers,
            const std::function<cloud::CloudJob(const fs::path&)>& make,
            const std::function<void(const TempFolder&)>& prepare = {}) {
        TempFolder root;
        root.write("mods/@ada/game/mod.rn", kGameScript);
        root.write("mods/@ada/game/util.rn", kUtilScript);
        // Must run before answers is called, since that may build packages from the files prepare
        // adds.
        if (prepare) prepare(root);
        const fs::path mods = root / "mods";
        // A separate server from the fixture's api, so the requests read back below belong to this
        // job alone.
        ApiServer server;
        for (const ScriptedReply& r : answers(mods)) server.reply_next(r);
        // The job is made and run after the replies are queued, so that its first request already
        // finds its answer.
        const auto event = run_job(make(mods), *cloud::api::normalize_server_url(server.url(), "tok"), route);
        Run out{{}, submit_event_line(event)};
        for (const SeenRequest& seen : server.requests()) out.requests.push_back(request_line(seen));
        // Read before root goes out of scope, and overwritten on every run, so a run that writes
        // no link leaves last_link empty.
        last_link = cloud::read_mod_link(mods / "@ada/game");
        return out;
    }

    static cloud::publish::LocalMod game(const fs::path& mods) {
        return {.name = "@ada/game", .folder = mods / "@ada/game", .entry = mods / "@ada/game/mod.rn", .is_folder = true};
    }
    static p::DraftPackage game_package(const fs::path& mods, const std::string& name = "game",
                                        const std::string& version = "1.2.0") {
        return cloud::publish::build_upload_package(game(mods), name, version, {}).value();
    }

    std::optional<p::Installed> last_link;  // the game's link after the last run
};

// Used in two ways: as the server's answer to making or renaming the project, and parsed as the
// project a request already carries.
const std::string kProjectJson = R"({"id":"p9","name":"game","owner":{"id":"a1","username":"ada"},"role":"owner"})";
// The start of the expected release body for the game mod. Bodies are compared as text, so the
// order of the keys matters as well as their values; the namespace is the part after the @ in
// @ada/game.
const std::string kReleaseHead = R"({"name":"game","version":"1.2.0","entry":"mod.rn","permissions":[],)"
                                 R"("namespace":"ada","client_version":">=0.4.0",)";

TEST_F(SubmitJobs, AFirstUploadMakesTheProjectAndSendsEveryFile) {
    for (JobRoute route : kJobRoutes) {
        const Run first = run(
            route,
            [](const fs::path& mods) {
                return std::vector<ScriptedReply>{json_reply(kProjectJson),
                                                  json_reply(p::to_json(uploaded_revision(game_package(mods), "r-new")))};
            },
            [](const fs::path& mods) {
                cloud::SubmitRequest request;
                request.name = "game";
                request.mod = game(mods);
                request.version = "1.2.0";
                // Base files without a base keep nothing.
                request.base_files = cloud::publish::local_file_list(game_package(mods));
                return cloud::job_submit(std::move(request));
            });
        // The id p9 in the second path comes from the first reply. Both scripts are sent in full
        // and kept is empty.
        EXPECT_EQ(first.requests,
                  (std::vector<std::string>{R"(POST /api/v1/projects {"name":"game"})",
                                            "POST /api/v1/projects/p9/release " + kReleaseHead + R"("files":[)" +
                                                sent_file("mod.rn", kGameScript) + "," +
                                                sent_file("util.rn", kUtilScript) + R"(],"kept":[]})"}));
        EXPECT_EQ(first.event, "Submitted: Uploaded draft 1.2.0 with r-new");
        ASSERT_TRUE(last_link);
        EXPECT_EQ(last_link->revision, "r-new");
        EXPECT_EQ(last_link->project, "p9");
    }
}

TEST_F(SubmitJobs, AgainstABaseOnlyFilesTheServerLacksAreSent) {
    struct Case {
        std::string name;
        bool all_match;
        std::string files, kept;
    };
    // The server is said to hold both files. When all hashes match, files is empty and both paths
    // are kept; when none match, both files are sent and kept is empty, although the paths are the
    // same.
    const std::vector<Case> cases{
        {"all kept", true, "[]", R"(["mod.rn","util.rn"])"},
        {"none kept", false, "[" + sent_file("mod.rn", kGameScript) + "," + sent_file("util.rn", kUtilScript) + "]", "[]"},
    };
    p::PublishSettings groups;
    groups.visibility = p::Visibility::Groups;
    groups.groups = {"g1"};
    groups.rights = groups.rules = true;
    for (const Case& c : cases)
        for (JobRoute route : kJobRoutes) {
            SCOPED_TRACE(c.name);
            const Run run_ = run(
                route,
                [](const fs::path& mods) {
                    return std::vector<ScriptedReply>{json_reply(kProjectJson),
                                                      json_reply(p::to_json(uploaded_revision(game_package(mods), "r-2")))};
                },
                [&](const fs::path& mods) {
                    cloud::SubmitRequest request;
                    request.project = p::from_json<p::Project>(kProjectJson).value();
                    // Differs from the requested name game, which is why a rename goes out before
                    // the release.
                    request.project->name = "old name";
                    request.name = "game";
                    request.mod = game(mods);
                    request.version = "1.2.0";
                    request.base = "r-1";
                    request.base_files = cloud::publish::local_file_list(game_package(mods));
                    // Same paths with the hash of other contents: a file is kept by path and hash
                    // together, not by path alone.
                    if (!c.all_match)
                        for (p::RevisionFile& file : request.base_files) file.hash = base::sha256_hex("older");
                    request.changelog = "faster";
                    request.publish = groups;
                    request.target = {std::nullopt, true, true};
                    return cloud::job_submit(std::move(request));
                });
            EXPECT_EQ(run_.requests,
                      (std::vector<std::string>{
                          R"(POST /api/v1/projects/p9/rename {"name":"game"})",
                          "POST /api/v1/projects/p9/release " + kReleaseHead + R"("files":)" + c.files +
                              R"(,"base":"r-1","kept":)" + c.kept +
                              R"(,"changelog":"faster","publish":{"visibility":"groups","groups":["g1"],)"
                              R"("license":"play_only","tags":{"violence":"none","fear":"none","competitive":false,)"
                              R"("mild_language":false,"simulated_gambling":false},"rights":true,"rules":true}})"}));
            EXPECT_EQ(run_.event, "Submitted: Shared 1.2.0 with your groups with r-2");
        }
}

TEST_F(SubmitJobs, PublishingAReleaseNeedsShareSettingsAndAForeignHashFailsTheUpload) {
    p::ModRelease draft;
    draft.attribution = {"r-old", "@ada/game", "1.0.0", std::string(64, 'b')};
    // Makes a job builder for a request that carries an existing release and no version of its
    // own. linked decides whether it already has a project; share holds the settings the publish
    // call needs.
    const auto publish_only = [&](std::optional<p::PublishSettings> share, bool linked) {
        // Captures by value, because the returned function is called after share and linked have
        // gone out of scope.
        return [=](const fs::path& mods) {
            cloud::SubmitRequest request;
            request.release = draft;
            if (linked) request.project = p::from_json<p::Project>(kProjectJson).value();
            request.name = "game";
            request.mod = game(mods);
            request.share = share;
            request.target = {"mum", true, false};
            return cloud::job_submit(std::move(request));
        };
    };
    const auto no_answers = [](const fs::path&) { return std::vector<ScriptedReply>{}; };
    for (JobRoute route : kJobRoutes) {
        // Linked but without share settings there is nothing to ask the server, so the job fails
        // before any request.
        Run outcome = run(route, no_answers, publish_only(std::nullopt, true));
        EXPECT_EQ(outcome.requests, std::vector<std::string>{});
        EXPECT_EQ(outcome.event, "Failed: Nothing to submit");
        // Without a project, the job makes one first and finds out afterwards that there is
        // nothing to submit, so one request is still seen.
        outcome = run(route, [](const fs::path&) { return std::vector{json_reply(kProjectJson)}; },
                      publish_only(std::nullopt, false));
        EXPECT_EQ(outcome.requests, std::vector<std::string>{R"(POST /api/v1/projects {"name":"game"})"});
        EXPECT_EQ(outcome.event, "Failed: Nothing to submit");

        // With share settings the existing release is published by its id r-old and no files are
        // sent. The test compares just the start of the body, up to the visibility that default
        // settings give.
        outcome = run(route, [](const fs::path&) { return std::vector{json_reply(R"({"ok":true})")}; },
                      publish_only(p::PublishSettings{}, true));
        ASSERT_EQ(outcome.requests.size(), 1u);
        EXPECT_TRUE(outcome.requests[0].starts_with(R"(POST /api/v1/projects/p9/revisions/r-old/publish {"visibility":"public",)"))
            << outcome.requests[0];
        EXPECT_EQ(outcome.event, "Submitted: Sent to @mum to submit 1.0.0");

        // The release is made, but its hash is not the package's: the job fails and no link is written.
        outcome = run(
            route,
            [](const fs::path& mods) {
                return std::vector<ScriptedReply>{
                    json_reply(p::to_json(uploaded_revision(game_package(mods), "r-new", false)))};
            },
            [](const fs::path& mods) {
                cloud::SubmitRequest request;
                request.project = p::from_json<p::Project>(kProjectJson).value();
                request.name = "game";
                request.mod = game(mods);
                request.version = "1.2.0";
                return cloud::job_submit(std::move(request));
            });
        ASSERT_EQ(outcome.requests.size(), 1u);
        EXPECT_TRUE(outcome.requests[0].starts_with("POST /api/v1/projects/p9/release ")) << outcome.requests[0];
        EXPECT_EQ(outcome.event, "Failed: Server returned a different package hash");
        EXPECT_FALSE(last_link);
    }
}

TEST(SubmitTexts, TheResultNamesTheTargetAndReleasesAreFoundById) {
    // The first flag decides before all else: when it is false the text speaks of a draft,
    // whatever person or groups are set. After that a named person goes before the groups, and
    // with neither the text names the moderator.
    EXPECT_EQ(cloud::submit_result_text({"mum", false, true}, "1.2.0"), "Uploaded draft 1.2.0");
    EXPECT_EQ(cloud::submit_result_text({"mum", true, true}, "1.2.0"), "Sent to @mum to submit 1.2.0");
    EXPECT_EQ(cloud::submit_result_text({std::nullopt, true, true}, "1.2.0"), "Shared 1.2.0 with your groups");
    EXPECT_EQ(cloud::submit_result_text({std::nullopt, true, false}, "1.2.0"),
              "Submitted 1.2.0. Only a moderator can share it with everyone, and they may never look at it.");
    // Two releases share the id r2, and the search returns the first of them as a pointer into the
    // list, so the list must outlive the result. An unknown id gives null.
    std::vector<p::ModRelease> releases(3);
    releases[0].attribution.release_id = "r1";
    releases[1].attribution = {"r2", "@a/x", "1.0.0", ""};
    releases[2].attribution = {"r2", "@a/x", "2.0.0", ""};
    EXPECT_EQ(cloud::find_release_by_id("r2", releases), &releases[1]);
    EXPECT_EQ(cloud::find_release_by_id("r3", releases), nullptr);
}

// Folders for submit all: one without a script, one as the server has it, one changed, and
// one in a namespace folder.
void submit_all_folders(const TempFolder& root) {
    root.write("mods/noscript/readme.txt", "no script here");
    root.write("mods/same/mod.rn", "fn same() {}");
    root.write("mods/MyGame/MyGame.rn", "fn mine() {}");
    root.write("mods/@ns/game/mod.rn", "fn ns() {}");
}

cloud::publish::LocalMod plain_mod(const fs::path& mods, const std::string& name, const std::string& entry) {
    return {.name = name, .folder = mods / name, .entry = mods / name / entry, .is_folder = true};
}

// The files list the server holds for a mod that is unchanged.
std::string files_as_built(const cloud::publish::LocalMod& mod) {
    // The name x and version 1.0.0 are not those of the project; the job still finds such a mod
    // unchanged, so the list must not depend on either.
    return p::to_json(cloud::publish::local_file_list(cloud::publish::build_upload_package(mod, "x", "1.0.0", {}).value()));
}

TEST_F(SubmitJobs, SubmitAllSkipsWhatItCannotMatchOrWhatIsUnchangedAndBumpsThePatch) {
    p::Project same = account_project("p-same", "same", "@ada/same", "1.0.0", {"1.0.0"});
    // The next version is counted from the highest in the list, compared by number and not as
    // text: 1.10.0 is above 1.4.9, so the release goes out as 1.10.1 although the latest release
    // is 1.4.9.
    p::Project mine = account_project("p-my", "mygame", "@ada/mygame", "1.4.9", {"1.4.2", "1.10.0", "1.4.9"});
    // The visibility and license of the latest release are what the new one is expected to be
    // published with when drafts is false.
    mine.latest->visibility = p::Visibility::Public;
    mine.latest->license = p::License::RemixWithCredit;
    p::Project tester = account_project("p-tester", "mygame", "@ada/mygame", "9.0.0", {});
    // A tester's project of the same mod id, placed first in the list. It must be passed over, or
    // the upload would go to p-tester instead of p-my.
    tester.role = p::ProjectRole::Tester;
    p::Project ns = account_project("p-ns", "game", "@ns/game", "1.0.0", {});
    const auto request_for = [&](const fs::path& mods, bool drafts) {
        cloud::SubmitAllRequest request{{"noscript", "same", "MyGame", "@ns/game"}, mods, "ada", drafts};
        request.projects = {tester, same, mine, ns};
        return request;
    };
    const std::string publish =
        R"(,"publish":{"visibility":"public","groups":[],"license":"remix_with_credit","tags":{"violence":"none",)"
        R"("fear":"none","competitive":false,"mild_language":false,"simulated_gambling":false},"rights":true,"rules":true})";
    for (const bool drafts : {false, true})
        for (JobRoute route : kJobRoutes) {
            SCOPED_TRACE(drafts);
            const Run outcome = run(
                route,
                [](const fs::path& mods) {
                    const cloud::publish::LocalMod changed = plain_mod(mods, "MyGame", "MyGame.rn");
                    // Four replies for four mods, but not one each: noscript asks nothing, same
                    // takes its file list, MyGame takes an empty list and then the answer to its
                    // release, and @ns/game takes its file list. The empty list makes MyGame's
                    // script count as changed, and the third reply's hash is computed for version
                    // 1.10.1.
                    return std::vector<ScriptedReply>{
                        json_reply(files_as_built(plain_mod(mods, "same", "mod.rn"))), json_reply("[]"),
                        json_reply(p::to_json(uploaded_revision(
                            cloud::publish::build_upload_package(changed, "mygame", "1.10.1", {}).value(), "r-mine-2"))),
                        json_reply(files_as_built(plain_mod(mods, "@ns/game", "mod.rn")))};
                },
                [&](const fs::path& mods) { return cloud::job_submit_all(request_for(mods, drafts)); },
                submit_all_folders);
            EXPECT_EQ(outcome.requests,
                      (std::vector<std::string>{
                          "GET /api/v1/projects/p-same/revisions/r-p-same/files",
                          "GET /api/v1/projects/p-my/revisions/r-p-my/files",
                          R"(POST /api/v1/projects/p-my/release {"name":"mygame","version":"1.10.1","entry":"MyGame.rn",)"
                          R"("permissions":[],"client_version":">=0.4.0","files":[)" +
                              sent_file("MyGame.rn", "fn mine() {}") + R"(],"base":"r-p-my","kept":[])" +
                              (drafts ? "" : publish) + "}",
                          "GET /api/v1/projects/p-ns/revisions/r-p-ns/files"}));
            // The three skipped are noscript, same and @ns/game.
            EXPECT_EQ(outcome.event, "SubmitAllDone: Submitted 1 mod(s) (3 skipped)");
        }
}

TEST_F(SubmitJobs, SubmitAllNamesEachFailureAndGoesOn) {
    const auto request_for = [](const fs::path& mods) {
        cloud::SubmitAllRequest request{{"MyGame", "same"}, mods, "ada", false};
        // No versions are listed, so the next one is counted from the latest release: 1.0.0 gives
        // 1.0.1.
        request.projects = {account_project("p-my", "mygame", "@ada/mygame", "1.0.0", {}),
                            account_project("p-same", "same", "@ada/same", "1.0.0", {})};
        return request;
    };
    struct Case {
        std::string name;
        std::function<std::vector<ScriptedReply>(const fs::path&)> answers;
        std::string event;
    };
    // In the first two cases both mods fail, and the second still gets its request after the first
    // has failed. The expected text for wrong shapes is built from the parser's own error, so it
    // follows any change of that wording.
    const std::vector<Case> cases{
        {"files request", [](const fs::path&) { return std::vector<ScriptedReply>{{500}, {500}}; },
         "SubmitAllDone: Submitted 0, failed 2: MyGame: Server returned HTTP 500; same: Server returned HTTP 500"},
        {"answers of the wrong shape",
         [](const fs::path&) { return std::vector{json_reply(R"({"path":"mod.rn"})"), json_reply("7")}; },
         "SubmitAllDone: Submitted 0, failed 2: MyGame: " +
             cloud::api::invalid_server_response(p::from_json<std::vector<p::RevisionFile>>(R"({"path":"mod.rn"})").error()) +
             "; same: " + cloud::api::invalid_server_response(p::from_json<std::vector<p::RevisionFile>>("7").error())},
        // The release exists, but the server recorded another hash: not counted as submitted.
        {"link record",
         [](const fs::path& mods) {
             // The other mod, same, is unchanged here, so it counts neither as submitted nor as
             // failed, and the total stays at failed 1.
             const cloud::publish::LocalMod changed = plain_mod(mods, "MyGame", "MyGame.rn");
             return std::vector<ScriptedReply>{
                 json_reply("[]"),
                 json_reply(p::to_json(uploaded_revision(
                     cloud::publish::build_upload_package(changed, "mygame", "1.0.1", {}).value(), "r-x", false))),
                 json_reply(files_as_built(plain_mod(mods, "same", "mod.rn")))};
         },
         "SubmitAllDone: Submitted 0, failed 1: MyGame: Server returned a different package hash"},
    };
    for (const Case& c : cases)
        for (JobRoute route : kJobRoutes) {
            SCOPED_TRACE(c.name);
            const Run outcome = run(route, c.answers,
                                    [&](const fs::path& mods) { return cloud::job_submit_all(request_for(mods)); },
                                    submit_all_folders);
            EXPECT_EQ(outcome.event, c.event);
        }
    // Nothing named: nothing asked.
    for (JobRoute route : kJobRoutes) {
        const Run outcome = run(route, [](const fs::path&) { return std::vector<ScriptedReply>{}; },
                                [](const fs::path& mods) { return cloud::job_submit_all({{}, mods, "", false}); });
        EXPECT_EQ(outcome.requests, std::vector<std::string>{});
        EXPECT_EQ(outcome.event, "SubmitAllDone: Submitted 0 mod(s) (0 skipped)");
    }
}

TEST_F(SubmitJobs, SubmitAllRefusesLinkedFoldersAndHugeScriptsAndSkipsNamesItCannotUse) {
    const auto folders = [](const TempFolder& root) {
        root.write("mods/real/mod.rn", "fn real() {}");
        // The link leads to a real mod with a script, so it is the link itself that is refused and
        // not a missing entry.
        fs::create_directory_symlink(root / "mods/real", root / "mods/linked");
        // 600 * 1024 is 614,400 bytes in one script, more than an upload takes.
        root.write("mods/big/mod.rn", std::string(600 * 1024, 'x'));
        // The byte 0xff cannot occur in UTF-8, so this name cannot be sent as JSON text.
        root.write("mods/bad\xff/mod.rn", "fn bad() {}");
    };
    const auto request_for = [](const fs::path& mods) {
        // Five names, two failures: the broken name and the two that lead out of the mods folder
        // are left out without a request or an entry among the failures.
        cloud::SubmitAllRequest request{{"linked", "big", "bad\xff", "../outside", "/abs"}, mods, "ada", false};
        request.projects = {account_project("p-l", "linked", "@ada/linked", "1.0.0", {}),
                            account_project("p-b", "big", "@ada/big", "1.0.0", {})};
        return request;
    };
    for (JobRoute route : kJobRoutes) {
        // Both projects are matched and their file lists asked for before the link or the size is
        // refused, so two replies are needed.
        const Run outcome = run(route, [](const fs::path&) { return std::vector{json_reply("[]"), json_reply("[]")}; },
                                [&](const fs::path& mods) { return cloud::job_submit_all(request_for(mods)); }, folders);
        EXPECT_EQ(outcome.requests, (std::vector<std::string>{"GET /api/v1/projects/p-l/revisions/r-p-l/files",
                                                              "GET /api/v1/projects/p-b/revisions/r-p-b/files"}));
        EXPECT_TRUE(outcome.event.starts_with(
            "SubmitAllDone: Submitted 0, failed 2: linked: Cannot upload a symlinked mod folder; big: "))
            << outcome.event;
    }
}

TEST_F(SubmitJobs, ModifiedSinceUploadComparesTheBuiltPackageWithTheRecordedHash) {
    TempFolder root;
    root.write("mods/@ada/game/mod.rn", kGameScript);
    const cloud::publish::LocalMod mod = game(root / "mods");
    const std::string hash = game_package(root / "mods").content_hash().value();
    // No server is started for these checks: the answer has to come from the files and the given
    // hash.
    const auto check = [&](cloud::publish::LocalMod checked, bool draft, JobRoute route) {
        return submit_event_line(run_job(cloud::job_check_modified(std::move(checked), hash, "game", "1.2.0", {}, draft),
                                         {"http://127.0.0.1:9", std::nullopt}, route));
    };
    for (JobRoute route : kJobRoutes) {
        EXPECT_EQ(check(mod, true, route), "ModifiedSinceUpload: Private draft");
        EXPECT_EQ(check(mod, false, route), "ModifiedSinceUpload: Submitted");
        cloud::publish::LocalMod unsaved = mod;
        // The files on disk still match, but edits that are not saved would be missing from the
        // comparison, so the job refuses.
        unsaved.has_unsaved_edits = true;
        EXPECT_EQ(check(unsaved, true, route), "Failed: Save edited files before uploading a draft");
    }
    root.write("mods/@ada/game/mod.rn", "fn main() {} ");
    EXPECT_EQ(check(mod, true, JobRoute::Direct), "ModifiedSinceUpload: Modified since upload");
}

TEST_F(SubmitJobs, SubmitChangedStartsTheJobWithACopyOfTheProjects) {
    const TempFolder root;
    root.write("mods/same/mod.rn", "fn same() {}");
    cloud::CloudState state = signed_in();
    state.projects = {account_project("p-same", "same", "@ada/same", "1.0.0", {})};
    // None of these is LocalAhead: behind is older than the server, fresh has the default status
    // and split has diverged, so submit_changed finds nothing to do.
    state.sync_statuses = {{"behind", {cloud::SyncStatus::Kind::ServerNewer, "2.0.0", "1.0.0"}},
                           {"fresh", {}},
                           {"split", {cloud::SyncStatus::Kind::Diverged, "2.0.0", "1.0.0"}}};
    state.submit_changed(root / "mods");
    EXPECT_FALSE(state.job) << "no mod ahead of the server, nothing started";
    api.reply_next(json_reply(files_as_built(plain_mod(root / "mods", "same", "mod.rn"))));
    state.sync_statuses["same"] = {cloud::SyncStatus::Kind::LocalAhead, "1.0.0", ""};
    state.submit_changed(root / "mods");
    EXPECT_EQ(state.status, "Working…");
    state.projects.clear();  // the job holds its own copy
    // Waits on the real clock, up to 20 s, since the job runs beside the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (api.requests().empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(api.requests()[0].path, "/api/v1/projects/p-same/revisions/r-p-same/files");
}

}  // namespace
