// The guardian's publish request boxes on the Requests page, against the recording loopback
// server: the two lines, the tick every box shares, the two answers and "Try it", which
// installs the release into the mods folder beside the data folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud_screen_harness.h"
#include "dependency_rig.h"
#include "job_in_flight.h"
#include "release_fixture.h"

namespace {

// Fills the Requests page with hand-made entries and checks what it draws, which buttons are open
// and what a click sends. The entries differ only in id and visibility, so both boxes carry the
// same button labels and tests pick one by position, counted from 0. show() has to run before any
// lookup, since it replaces cloud and draws the first frames; after a click, last_request() waits
// for the job and returns the request line. The tick lives in cloud.rules_confirmed, outside the
// single boxes.
protocol::PublishRequest request(std::string id, protocol::Visibility visibility) {
    protocol::PublishRequest r;
    r.id = std::move(id);
    r.project_id = "proj-kart";
    r.release.attribution = {kFirstRelease, "@kid/cave", "1.0.0", "hash"};
    r.child = {"k1", "kid"};
    r.visibility = visibility;
    r.license = protocol::License::RemixWithCredit;
    r.tags.violence = protocol::Violence::Cartoon;
    r.tags.fear = protocol::Fear::MildSpooky;
    return r;
}

class Requests : public CloudScreenTest {
protected:
    // Called by each test and not from SetUp(), so that a test can create the mods folder before
    // the page is first drawn.
    void show() {
        cloud = signed_in();
        cloud.account_status = protocol::AccountStatus{};
        // The slash in "r/2" has to be escaped in a URL path; it turns up as r%2F2 when that box
        // is answered.
        cloud.publish_requests = {request("r1", protocol::Visibility::Groups), request("r/2", protocol::Visibility::Public)};
        cloud.account_tab = cloud::ui::account_tab::kRequests;
        screen = [&] { cloud::ui::account_screen(cloud, saves); };
        frames(3);
    }
    // One entry for each node with the label, so comparing with a two-element vector checks the
    // number of boxes as well. A label that isn't drawn gives an empty vector.
    std::vector<bool> enabled(std::string_view label) const {
        std::vector<bool> out;
        for (const ui::gui::AccessNode* n : access_lookup::nodes_labelled(tree, label)) out.push_back(n->enabled);
        return out;
    }
    // Returns the first request recorded in the test, so requests that follow the answer don't
    // disturb it. An empty string means nothing was sent.
    std::string last_request() {
        EXPECT_TRUE(settle_screen());
        const auto seen = api.requests();
        return seen.empty() ? std::string() : request_line(seen.front());
    }
    // Only a path: nothing creates the folder here, and while it is absent the page offers no "Try
    // it".
    std::filesystem::path mods = home.folder() / "mods";
};

TEST_F(Requests, EachBoxSaysWhatIsAskedAndHowItIsRated) {
    show();
    EXPECT_TRUE(shows("Experiences the accounts you look after want to submit: try them, then submit or decline."));
    EXPECT_TRUE(shows("@kid: @kid/cave 1.0.0 (to their groups)"));
    EXPECT_TRUE(shows("@kid: @kid/cave 1.0.0 (to everyone)"));
    EXPECT_EQ(access_lookup::nodes_labelled(tree, "RemixWithCredit \u00b7 violence Cartoon \u00b7 scary MildSpooky").size(),
              2u);
    EXPECT_FALSE(shows("Try it")) << "no mods folder";
}

TEST_F(Requests, OneTickForEveryBoxClearedBySubmit) {
    show();
    EXPECT_EQ(enabled("Submit"), (std::vector<bool>{false, false}));
    EXPECT_EQ(enabled("Decline"), (std::vector<bool>{true, true}));
    click_nth("It follows the sharing rules", 0);
    EXPECT_EQ(enabled("Submit"), (std::vector<bool>{true, true}));
    set_job_in_flight(cloud, false);
    frames(1);
    EXPECT_EQ(enabled("Submit"), (std::vector<bool>{false, false})) << "busy";
    EXPECT_EQ(enabled("Decline"), (std::vector<bool>{false, false})) << "busy";
    EXPECT_EQ(enabled("It follows the sharing rules"), (std::vector<bool>{true, true}));
    cloud.job.reset();
    frames(1);

    click_nth("Submit", 1);
    // The tick is already cleared although the body sent below says "rules":true, so its value was
    // taken before the reset.
    EXPECT_FALSE(cloud.rules_confirmed);
    EXPECT_EQ(last_request(), R"(POST /api/v1/publish-requests/r%2F2/answer {"accept":true,"rules":true})");
    EXPECT_EQ(enabled("Submit"), (std::vector<bool>{false, false}));
}

TEST_F(Requests, DeclineAnswersNoToBoth) {
    show();
    click_nth("Decline", 0);
    EXPECT_EQ(last_request(), R"(POST /api/v1/publish-requests/r1/answer {"accept":false,"rules":false})");
}

TEST_F(Requests, TryItInstallsTheReleaseIntoTheModsFolder) {
    std::filesystem::create_directories(mods);
    show();
    EXPECT_EQ(enabled("Try it"), (std::vector<bool>{true, true}));
    api.reply_next(answer(release_of("@kid/cave", "1.0.0", kFirstRelease, {{"mod.rn", "fn main() {}"}}, "")));
    click_nth("Try it", 0);
    EXPECT_EQ(last_request(), std::string("GET /api/v1/projects/proj-kart/revisions/") + kFirstRelease + "/package");
    EXPECT_TRUE(std::filesystem::exists(mods / "@kid" / "cave" / "mod.rn")) << cloud.status;
}

}  // namespace
