// The terms dialog over the real cloud state and the recording server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cloud/api/server_url.h"
#include "cloud/dialogs/terms.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

namespace {

constexpr std::string_view kTermsHeading = "Terms and Community Guidelines";

// The dialog is due from the start of a test: the account is signed in, "t2" is the version to
// accept and "t1" the one accepted so far. The screen lambda holds the cloud state by reference,
// so a test that changes the terms or the account needs new frames, not a new screen.
class TermsDialog : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        cloud.terms = protocol::TermsStatus{"t2", "t1"};
        screen = [&] { cloud::dialogs::terms_update(cloud); };
    }
};

TEST_F(TermsDialog, DueOnlyWhileSignedInWithAVersionStillToAccept) {
    struct Case {
        bool signed_in;
        std::optional<protocol::TermsStatus> terms;
        bool shown;
    };
    // A missing accepted version counts as still to accept, while equal versions, no terms status
    // or no account keep the dialog away.
    const std::vector<Case> cases{
        {true, protocol::TermsStatus{"t2", "t1"}, true},
        {true, protocol::TermsStatus{"t2", std::nullopt}, true},
        {true, protocol::TermsStatus{"t2", "t2"}, false},
        {true, std::nullopt, false},
        {false, protocol::TermsStatus{"t2", "t1"}, false},
    };
    for (const Case& c : cases) {
        // Account and terms are both set for each row, as the rows share one cloud state and a
        // leftover would decide the next result.
        cloud.account = c.signed_in ? std::optional(protocol::Account{"a1", "ada"}) : std::nullopt;
        cloud.terms = c.terms;
        frames(3);
        EXPECT_EQ(shows(kTermsHeading), c.shown) << c.signed_in << " " << c.terms.has_value();
        if (c.shown) {
            EXPECT_TRUE(shows("To upload, submit and claim namespaces, agree to the current Terms and Community Guidelines."));
            EXPECT_TRUE(shows("·"));
        }
    }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(TermsDialog, NotNowHidesItUntilTheNextAccountStatusStillAsks) {
    frames(3);
    click("Not now");
    EXPECT_FALSE(shows(kTermsHeading));
    // Not now clears the whole terms status instead of marking "t2" accepted, so a later account
    // status can bring the dialog back.
    EXPECT_FALSE(cloud.terms);
    frames(3);
    EXPECT_FALSE(shows(kTermsHeading));
    EXPECT_TRUE(api.requests().empty());

    queue_refresh(api);  // its account status still has "t1" accepted of "t2"
    cloud.start_refresh();
    ASSERT_TRUE(settle_screen());
    frame();
    EXPECT_TRUE(shows(kTermsHeading));
}

TEST_F(TermsDialog, IAgreeSendsTheVersionAndClosesAtOnce) {
    api.reply_next({204});
    frames(3);
    click("I agree");
    // Checked before settle_screen, so neither the closing nor the accepted "t2" in the state
    // waits for the server's answer.
    EXPECT_FALSE(shows(kTermsHeading));
    EXPECT_EQ(cloud.terms, (protocol::TermsStatus{"t2", "t2"}));
    ASSERT_TRUE(settle_screen());
    const auto seen = api.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(request_line(seen[0]), R"(POST /api/v1/auth/terms {"version":"t2"})");
}

TEST_F(TermsDialog, WhileBusyTheButtonsWaitButTheLinksOpen) {
    // False puts a foreground job in flight, which closes both buttons. The clicks below must then
    // leave the terms at "t2" over "t1".
    set_job_in_flight(cloud, false);
    frames(3);
    EXPECT_FALSE(node("I agree").enabled);
    EXPECT_FALSE(node("Not now").enabled);
    click("I agree");
    click("Not now");
    EXPECT_TRUE(shows(kTermsHeading));
    EXPECT_EQ(cloud.terms, (protocol::TermsStatus{"t2", "t1"}));
    click("Read the Terms");
    click("Read the Community Guidelines");
    const std::string base = cloud::api::server_page_base(cloud.server);
    EXPECT_EQ(links.urls, (std::vector<std::string>{base + "/terms", base + "/guidelines"}));
    // Without this check an empty base would also pass the comparison above, with bare paths on
    // both sides.
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:")) << base;

    set_job_in_flight(cloud, true);  // a background job leaves the screens free
    frames(3);
    EXPECT_TRUE(node("I agree").enabled);
}

TEST_F(TermsDialog, AnUnusableServerLeavesTheLinksWithoutABase) {
    cloud.server = "ftp://nowhere";
    frames(3);
    click("Read the Terms");
    click("Read the Community Guidelines");
    EXPECT_EQ(links.urls, (std::vector<std::string>{"/terms", "/guidelines"}));
}

}  // namespace
