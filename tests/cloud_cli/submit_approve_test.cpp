// `morvic submit --approve`: a moderator approving what was just uploaded, or the latest
// release when nothing changed, on servers that review submissions and on one that does not.
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "protocol/requests.h"
#include "submit_rig.h"

namespace submit_approve_cases {

// A mod whose latest release r1 (1.0.0) holds exactly its files.
class UnchangedMod : public ::testing::Test {
protected:
    // The folder gets exactly the bytes that serve() lists on the server. If the two drifted
    // apart, the mod would count as changed and these tests would leave the path for unchanged
    // mods.
    UnchangedMod() { rig.write("racer/mod.rn", kMain); }
    // Must run before submit, since it sets the project list, the file list and the approval
    // answer. The approval of r1 is answered even for tests that expect none, so a stray approval
    // shows up in the recorded calls. The returned project lets a test build paths or vary the
    // record.
    protocol::Project serve(protocol::Visibility visibility, bool in_review) {
        protocol::ModRelease latest = SubmitRig::release("r1", "racer", "1.0.0");
        latest.visibility = visibility;
        latest.in_review = in_review;
        const protocol::Project project = SubmitRig::project("p1", "racer", latest);
        rig.projects({project});
        // 13 is the length of kMain in bytes: twelve characters of `fn main() {}` and the newline.
        // It is written by hand, so it has to change with kMain.
        rig.files(project, {{"mod.rn", base::sha256_hex(kMain), 13}});
        rig.approvals("r1");
        return project;
    }
    static constexpr std::string_view kMain = "fn main() {}\n";
    SubmitRig rig;
};

// Already public and not in review, so neither sharing nor approving is left to do, and that
// counts as success.
TEST_F(UnchangedMod, ASharedReleaseNotInReviewHasNothingToApprove) {
    serve(protocol::Visibility::Public, false);
    const ChildResult r = rig.submit({"mods/racer", "--approve"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  = racer (1.0.0) — up to date, nothing waiting to approve\n");
    EXPECT_EQ(rig.calls().size(), 2u) << "the projects and the file list only";
}

// Both runs use one rig, and the server keeps recording across them, so the calls checked at the
// end include those of the dry run.
TEST_F(UnchangedMod, AReleaseInReviewIsApprovedWithoutAnUpload) {
    serve(protocol::Visibility::Public, true);
    ChildResult r = rig.submit({"mods/racer", "--approve", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "racer 1.0.0 on " + rig.url() + ": no file changes\nDry run: would approve existing racer 1.0.0 (r1).\n");
    r = rig.submit({"mods/racer", "--approve"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "racer 1.0.0 on " + rig.url() + ": no file changes\nApproved racer 1.0.0\n");
    EXPECT_EQ(rig.calls().back(), "POST /api/v1/moderation/releases/r1");
    EXPECT_EQ(rig.server.requests().back().body, R"({"approve":true})");
    EXPECT_EQ(std::ranges::count(rig.calls(), "POST /api/v1/moderation/releases/r1"), 1) << "not in the dry run";
}

// Approving a draft takes two steps: it is published first, and the project list is then read
// again to learn whether the server put it in review.
TEST_F(UnchangedMod, ADraftIsSharedThenApprovedWhenTheServerReviewsIt) {
    const protocol::Project draft = serve(protocol::Visibility::Draft, false);
    protocol::Project reviewed = draft;
    reviewed.versions[0].in_review = true;
    // Replaces the single answer set by serve() with two given in turn: the first read shows the
    // draft, the second, after the publish, shows r1 in review. Without the second answer there
    // would be nothing to approve.
    rig.server.route("GET", "/api/v1/projects",
                     {{200, {}, protocol::to_json(std::vector{draft})}, {200, {}, protocol::to_json(std::vector{reviewed})}});
    rig.server.route("POST", "/api/v1/projects/p1/revisions/r1/publish", {{200, {}, "null"}});
    const ChildResult r = rig.submit({"mods/racer", "--approve", "--license", "free"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "racer 1.0.0 on " + rig.url() + ": no file changes\nSubmitted racer 1.0.0\nApproved racer 1.0.0\n");
    // The whole sequence is compared, so an approval sent before the publish or without the second
    // read of the list fails here.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"GET /api/v1/projects", "GET " + SubmitRig::files_path(draft),
                                                     "POST /api/v1/projects/p1/revisions/r1/publish",
                                                     "GET /api/v1/projects", "POST /api/v1/moderation/releases/r1"}));
    const auto settings = protocol::from_json<protocol::PublishSettings>(
        rig.request("POST", "/api/v1/projects/p1/revisions/r1/publish")->body);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->license, protocol::License::FreeToUse);
    EXPECT_EQ(settings->visibility, protocol::Visibility::Public);
}

// The project list goes on answering with in_review false after the publish, which is what tells
// this server from the reviewing one above.
TEST_F(UnchangedMod, ADraftSharedOnAServerThatDoesNotReviewIsNotApproved) {
    serve(protocol::Visibility::Draft, false);
    rig.server.route("POST", "/api/v1/projects/p1/revisions/r1/publish", {{200, {}, "{}"}});
    const ChildResult r = rig.submit({"mods/racer", "--approve"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "racer 1.0.0 on " + rig.url() +
                         ": no file changes\nSubmitted racer 1.0.0\nracer 1.0.0 is shared (this server doesn't review "
                         "submissions)\n");
    EXPECT_EQ(std::ranges::count(rig.calls(), "POST /api/v1/moderation/releases/r1"), 0);
}

// Each pass has its own rig, so the second pass starts without the link, the routes or the
// recorded calls of the first.
TEST(SubmitApprove, AnUploadInReviewIsApprovedAndOneSharedAtOnceIsNot) {
    for (const bool reviews : {true, false}) {
        SubmitRig rig;
        rig.write("racer/mod.rn", "fn main() {}\n");
        rig.new_projects({SubmitRig::project("p1", "racer")});
        // The flag ends up as in_review in the stored release the server answers with. It is the
        // one thing that differs between the passes, so the outcome line must follow from that
        // answer.
        rig.accept_release("p1", rig.package("racer", "racer", "0.1.0"), "r1", "racer", reviews);
        rig.approvals("r1");
        const ChildResult r = rig.submit({"mods/racer", "--approve"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string outcome = reviews ? "Approved racer 0.1.0\n"
                                            : "Submitted racer 0.1.0: shared (this server doesn't review submissions)\n";
        EXPECT_TRUE(r.out.ends_with("(uploading 1)\n" + outcome)) << r.out;
        EXPECT_EQ(std::ranges::count(rig.calls(), "POST /api/v1/moderation/releases/r1"), reviews ? 1 : 0);
    }
}

// The same upload and the same in_review answer as in the reviewed pass above, but without the
// flag: the run still succeeds, and the release is left waiting.
TEST(SubmitApprove, AReviewedUploadWithoutApproveWaitsForAModerator) {
    SubmitRig rig;
    rig.write("racer/mod.rn", "fn main() {}\n");
    rig.new_projects({SubmitRig::project("p1", "racer")});
    rig.accept_release("p1", rig.package("racer", "racer", "0.1.0"), "r1", "racer", true);
    const ChildResult r = rig.submit({"mods/racer"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("Submitted racer 0.1.0: not shared unless a moderator approves it\n")) << r.out;
}

}  // namespace submit_approve_cases
