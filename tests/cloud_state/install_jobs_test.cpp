// The download, install and remix jobs against the recording server, which hands out
// packages built by the real package builder; each job runs in a mods folder of its own,
// once at once and once out of the queue slot.
#include <gtest/gtest.h>

#include <functional>

#include "base/base64.h"
#include "cloud/api/server_url.h"
#include "cloud/install_jobs.h"
#include "cloud/mod_link.h"
#include "cloud_state_fixture.h"
#include "dependency_rig.h"
#include "job_run.h"
#include "release_fixture.h"

namespace fs = std::filesystem;

namespace {

using cloud::CloudEvent;

// A kart release without assets, so no storage server is asked.
protocol::DownloadPackage kart_release(const std::string& version = "1.2.0", const std::string& release = kFirstRelease,
                                       const std::string& script = "fn main() {}") {
    // The script is the package's single file, so a test that changes files[0] changes the whole
    // content.
    return release_of("@studio/kart", version, release, {{"mod.rn", script}}, "");
}

// The event as a line; installed paths relative to the mods folder.
std::string install_event_line(const std::optional<CloudEvent>& event, const fs::path& mods) {
    // run_job returns nothing when the job was not queued or sent no event; this text makes that
    // show up as a plain mismatch.
    if (!event) return "no event";
    // lexically_relative works on the path text and does not touch the disk:
    // root/mods/@studio/kart/mod.rn becomes "@studio/kart/mod.rn". generic_string keeps the
    // slashes the same on each platform.
    if (const auto* e = std::get_if<CloudEvent::Installed>(&event->value))
        return "Installed " + e->folder.lexically_relative(mods).generic_string();
    if (const auto* e = std::get_if<CloudEvent::Downloaded>(&event->value))
        return "Downloaded " + e->folder.lexically_relative(mods).generic_string();
    if (const auto* e = std::get_if<CloudEvent::Failed>(&event->value)) return "Failed: " + e->message;
    return "another event";
}

// Each run gets its own server and its own temporary root, so tests can compare complete request
// lists and folder trees. The starter test at the end goes through the fixture's shared server
// instead.
class InstallJobs : public CloudStateTest {
protected:
    struct Run {
        std::vector<std::string> requests;
        std::string event;
    };

    // The job made for a fresh mods folder that `prepare` may fill first, with `replies` queued.
    Run run(JobRoute route, const std::vector<ScriptedReply>& replies,
            const std::function<cloud::CloudJob(const fs::path&)>& make,
            const std::function<void(const fs::path&)>& prepare = {}) {
        // A new server per run: replies left over from a failed run and requests already recorded
        // can't leak into the next one.
        ApiServer server;
        for (const ScriptedReply& r : replies) server.reply_next(r);
        TempFolder root;
        const fs::path mods = root / "mods";
        fs::create_directories(mods);
        // Runs after the mods folder exists and before the job is made, so the job meets whatever
        // was put there. The check is needed because calling an empty std::function throws.
        if (prepare) prepare(mods);
        // The job is finished when run_job returns, on both routes, so the requests and the tree
        // can be read right after it without waiting.
        const auto event = run_job(make(mods), *cloud::api::normalize_server_url(server.url(), "tok"), route);
        Run out{{}, install_event_line(event, mods)};
        for (const SeenRequest& seen : server.requests()) out.requests.push_back(request_line(seen));
        // Lists the root and not just mods, so a file written outside the mods folder would show
        // too. It has to happen before the return, while the temporary folder still exists, and it
        // replaces the tree of the run before.
        last_tree = tree_of(root.path());
        return out;
    }

    std::vector<std::string> last_tree;  // the whole temporary root after the last run
};

const std::string kPackagePath = std::string("GET /api/v1/projects/proj-kart/revisions/") + kFirstRelease + "/package";

TEST_F(InstallJobs, AVersionGoesBesideATakenFolderAndTheSameRevisionAgainIsRefused) {
    // A folder with a script but no link file, so it is the user's own work and must not be
    // overwritten by the server's package.
    const auto local_copy = [](const fs::path& mods) {
        ASSERT_TRUE(base::write_file_creating_folders(mods / "@studio/kart/mod.rn", "my own kart"));
    };
    for (JobRoute route : kJobRoutes) {
        const Run first = run(route, {answer(kart_release())},
                              [](const fs::path& mods) { return cloud::job_install_version("proj-kart", kFirstRelease, mods); },
                              local_copy);
        EXPECT_EQ(first.requests, std::vector<std::string>{kPackagePath});
        EXPECT_EQ(first.event, "Installed @studio/kart-1.2.0-aaaaaaaa/mod.rn");
        EXPECT_TRUE(std::ranges::count(last_tree, "mods/@studio/kart/mod.rn = my own kart")) << "left untouched";

        // The versioned folder is made empty here: that it exists is enough for the refusal. Since
        // @studio/kart is taken as well, no other place is tried.
        const Run again = run(route, {answer(kart_release())},
                              [](const fs::path& mods) { return cloud::job_install_version("proj-kart", kFirstRelease, mods); },
                              [&](const fs::path& mods) {
                                  local_copy(mods);
                                  fs::create_directories(mods / "@studio/kart-1.2.0-aaaaaaaa");
                              });
        EXPECT_EQ(again.event, "Failed: This revision is already installed; existing files were left in place");
    }
}

TEST_F(InstallJobs, AnAddedVersionIsPinnedInItsOwnFolderAndUpdatesKeepTheCopysPin) {
    for (JobRoute route : kJobRoutes) {
        // job_update_mod writes the version with dashes, kart-1-2-0, where job_install_version
        // above used dots and a revision suffix. The name does not depend on the taken folder: the
        // starter test below gets the same one in an empty mods folder.
        const Run added = run(route, {answer(kart_release())},
                              [](const fs::path& mods) { return cloud::job_update_mod("proj-kart", kFirstRelease, mods); },
                              [](const fs::path& mods) {
                                  ASSERT_TRUE(base::write_file_creating_folders(mods / "@studio/kart/mod.rn", "mine"));
                              });
        EXPECT_EQ(added.event, "Downloaded @studio/kart-1-2-0/mod.rn");
        // A file's line in the tree is its path, " = " and its content, so the link file can be
        // checked by searching the line.
        EXPECT_TRUE(std::ranges::any_of(last_tree, [](const std::string& line) {
            return line.starts_with("mods/@studio/kart-1-2-0/.morvic-cloud.json = ") &&
                   line.find(R"("pinned":true)") != std::string::npos;
        }));

        for (const bool pinned : {true, false}) {
            SCOPED_TRACE(pinned);
            // The 1.0.0 copy is in kart-1-0-0 when pinned and in plain kart when not, which is
            // where install_package puts it in the preparation below.
            const fs::path copy_name = pinned ? "@studio/kart-1-0-0" : "@studio/kart";
            // The preparation installs 1.0.0 first; the job then gets the path of that copy and
            // the release of 1.3.0.
            const Run updated = run(
                route, {answer(kart_release("1.3.0", kSecondRelease, "fn main() { 2 }"))},
                [&](const fs::path& mods) {
                    return cloud::job_sync_download("proj-kart", kSecondRelease, mods, mods / copy_name);
                },
                [&](const fs::path& mods) {
                    ASSERT_TRUE(cloud::install::install_package(mods, "https://cloud.example", kart_release("1.0.0"),
                                                                std::nullopt, pinned, {}));
                });
            // The update stays in the copy's folder, so after it kart-1-0-0 holds version 1.3.0.
            // The folder name is no proof of the version inside; the link file is.
            EXPECT_EQ(updated.event, "Downloaded " + (copy_name / "mod.rn").generic_string());
            EXPECT_TRUE(std::ranges::any_of(last_tree, [&](const std::string& line) {
                return line.starts_with("mods/" + copy_name.generic_string() + "/.morvic-cloud.json = ") &&
                       line.find(pinned ? R"("pinned":true)" : R"("pinned":false)") != std::string::npos &&
                       line.find(R"("version":"1.3.0")") != std::string::npos;
            })) << ::testing::PrintToString(last_tree);
        }
    }
}

TEST_F(InstallJobs, RefusedAnswersInstallNothing) {
    // Only the file data changes and the recorded hash stays that of the original script, so the
    // two no longer agree.
    protocol::DownloadPackage wrong_hash = kart_release();
    wrong_hash.package.files[0].data = base::base64_encode("fn main() { evil }");
    // A release id can become part of a folder name, and this one would climb out of the mods
    // folder. It has to be refused before any path is built from it.
    protocol::DownloadPackage climbing = kart_release();
    climbing.revision.release.attribution.release_id = "../../outside";
    struct Case {
        ScriptedReply reply;
        std::string event;
    };
    // The oversized body is one byte above the limit, so it tests the boundary itself. The last
    // message is built from the parser's own error for "[]", so the test does not repeat that
    // wording.
    const std::vector<Case> cases{
        {{500}, "Failed: Server returned HTTP 500"},
        {answer(wrong_hash), "Failed: Downloaded package does not match its revision hash"},
        {answer(climbing), "Failed: Invalid server package identity"},
        {{200, {}, std::string(cloud::api::kMaxResponseBytes + 1, ' ')}, "Failed: Server response exceeds the package limit"},
        {{200, {}, "[]"}, "Failed: " + cloud::api::invalid_server_response(
                                          protocol::from_json<protocol::DownloadPackage>("[]").error())},
    };
    for (const Case& c : cases)
        for (JobRoute route : kJobRoutes) {
            SCOPED_TRACE(c.event);
            // A failed job must also clean up after itself: a file's line carries its content, so
            // any file left behind matches neither of the two folder lines allowed below.
            const Run outcome = run(route, {c.reply}, [](const fs::path& mods) {
                return cloud::job_download_release("proj-kart", kFirstRelease, mods);
            });
            EXPECT_EQ(outcome.event, c.event);
            // Only the mods folder and at most an empty namespace folder are left.
            for (const std::string& line : last_tree) EXPECT_TRUE(line == "mods/" || line == "mods/@studio/") << line;
        }
}

TEST_F(InstallJobs, ALockedDependencyIsFetchedThroughTheRevisionBeforeTheInstall) {
    const protocol::DownloadPackage tween = library("@tools/tween", "1.2.0");
    // Listing tween as a dependency locks it in kart's package, and the job learns from there what
    // else to fetch.
    protocol::DownloadPackage kart = library("@studio/kart", "2.0.0", {tween});
    // The installer takes only a release id in the server's own form.
    kart.revision.release.attribution.release_id = kFirstRelease;
    const std::string release = kFirstRelease;
    const auto install = [&](const fs::path& mods) { return cloud::job_install_version("proj-studio-kart", release, mods); };
    const std::string package_line = "GET /api/v1/projects/proj-studio-kart/revisions/" + release + "/package";
    // The request names kart's project and revision, with tween as the package wanted; tween's own
    // project is not asked.
    const std::string fetch = "POST /api/v1" + fetch_line("proj-studio-kart", release, "@tools/tween");
    for (JobRoute route : kJobRoutes) {
        // Replies are handed out in the order queued, so the package has to come first and the
        // dependency second.
        const Run fetched = run(route, {answer(kart), answer(tween)}, install);
        EXPECT_EQ(fetched.requests, (std::vector<std::string>{package_line, fetch}));
        EXPECT_EQ(fetched.event, "Installed @studio/kart/mod.rn");
        // The cache entry is named by the dependency's content hash and not by its name or
        // version.
        const std::string cached = "mods/@studio/kart/.morvic-deps/" + tween.revision.release.attribution.content_hash;
        EXPECT_TRUE(std::ranges::any_of(last_tree, [&](const std::string& line) { return line.starts_with(cached); }))
            << ::testing::PrintToString(last_tree);

        // After the package come two refusals, and three requests in all, so a first refusal does
        // not end the attempt. The message reported is that of the last one, "no such release",
        // and not "gone".
        const Run refused = run(route, {answer(kart), refusal("gone"), refusal("no such release")}, install);
        EXPECT_EQ(refused.requests.size(), 3u);
        EXPECT_EQ(refused.event, "Failed: no such release");
        // Not even the namespace folder is there: the dependency is fetched before anything of
        // kart is written, so a refusal leaves no half-installed mod.
        for (const std::string& line : last_tree) EXPECT_TRUE(line == "mods/") << line;
    }
}

TEST_F(InstallJobs, ARemixInstallsTheFirstRevisionOfTheNewProject) {
    protocol::DownloadPackage remixed = kart_release("1.2.0", kSecondRelease);
    remixed.revision.project_id = "proj-remix";
    const std::string remixed_revision = protocol::to_json(remixed.revision);
    // A second revision of the same project that differs by release id. It is listed after the
    // other, so picking the wrong entry would show in the package request.
    protocol::DraftRevision later = remixed.revision;
    later.release.attribution.release_id = kFirstRelease;
    const std::string project = R"({"id":"proj-remix","name":"x-remix","owner":{"id":"a1","username":"ada"},"role":"owner"})";
    const std::string remix_line = std::string("POST /api/v1/projects/proj-kart/revisions/") + kFirstRelease +
                                   R"(/remix {"name":"x-remix"})";
    const auto remix = [](const fs::path& mods) { return cloud::job_remix("proj-kart", kFirstRelease, "x-remix", mods); };
    for (JobRoute route : kJobRoutes) {
        // The three replies follow the job's steps: the new project, its list of revisions, then
        // the package of the chosen one.
        const Run made = run(route,
                             {{200, {}, project}, {200, {}, "[" + remixed_revision + "," + protocol::to_json(later) + "]"},
                              answer(remixed)},
                             remix);
        // The last two requests use proj-remix, the id from the first reply, and kSecondRelease,
        // which stands first in the list. The source project is asked just once.
        EXPECT_EQ(made.requests, (std::vector<std::string>{remix_line, "GET /api/v1/projects/proj-remix/revisions",
                                                           std::string("GET /api/v1/projects/proj-remix/revisions/") +
                                                               kSecondRelease + "/package"}));
        // The folder comes from the package's name, @studio/kart, and not from the project name
        // "x-remix".
        EXPECT_EQ(made.event, "Downloaded @studio/kart/mod.rn");

        // With an empty list there is nothing to pick, so the job stops after two requests and
        // asks for no package.
        const Run empty = run(route, {{200, {}, project}, {200, {}, "[]"}}, remix);
        EXPECT_EQ(empty.requests, (std::vector<std::string>{remix_line, "GET /api/v1/projects/proj-remix/revisions"}));
        EXPECT_EQ(empty.event, "Failed: the remix has no revision");
    }
}

TEST_F(InstallJobs, TheStartersRunTheirJobsOnTheServerInUse) {
    const TempFolder root;
    const fs::path mods = root / "mods";
    cloud::CloudState state = signed_in();
    using Starter = std::function<void(cloud::CloudState&)>;
    // Both starters write into the same mods folder, one after the other. Their targets differ, so
    // the copy made by the first does not get in the way of the second.
    const std::vector<std::pair<Starter, std::string>> starters{
        {[&](cloud::CloudState& s) { s.update_installed_mod("proj-kart", kFirstRelease, mods); }, "@studio/kart-1-2-0/mod.rn"},
        {[&](cloud::CloudState& s) { s.download_release("proj-kart", kFirstRelease, mods); }, "@studio/kart/mod.rn"},
    };
    for (const auto& [start, installed] : starters) {
        // The reply is queued before the start, because the job may send its request at once.
        api.reply_next(answer(kart_release()));
        start(state);
        EXPECT_EQ(state.status, "Working…");
        ASSERT_TRUE(state.job);
        // Poll only until the download arrives: the refresh it asks for is not this test's.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Stops when the download arrives or after 20 seconds, so a job that never reports fails
        // the checks below instead of hanging the test run.
        while (!state.downloaded_slot && std::chrono::steady_clock::now() < give_up) {
            state.poll(saves);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(state.downloaded_slot, mods / installed);
        EXPECT_EQ(state.status, "Downloaded");
        // Without the reset the next round would find the old path, skip the polling loop and
        // check the first starter's result again.
        state.downloaded_slot.reset();
    }
}

}  // namespace
