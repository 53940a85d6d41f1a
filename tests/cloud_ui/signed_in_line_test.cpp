// The signed-in line and its "⋯" menu, and the job starter behind their buttons: what each
// sends, what the status says, and that a click which finds the job slot taken changes nothing.
#include <gtest/gtest.h>

#include "cloud/session_jobs.h"
#include "cloud/ui/account_section.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

class SignedInLine : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        screen = [&] { cloud::ui::account_section(cloud, saves); };
        frames(3);
    }
};


TEST_F(SignedInLine, SignOutSendsTheLogoutThenShowsTheSignedOutForms) {
    EXPECT_TRUE(shows("Signed in as @ada"));
    EXPECT_TRUE(node("Sign out").enabled);
    api.reply_next({200, {}, "null"});
    click("Sign out");
    ASSERT_TRUE(settle_screen());
    const auto seen = api.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/v1/auth/logout");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(cloud.status, "Signed out");
    frames(2);
    EXPECT_FALSE(shows("Signed in as @ada"));
    EXPECT_TRUE(shows("Create an account")) << "the signed-out state shows the forms";
}

TEST_F(SignedInLine, AClickThatFindsTheSlotTakenIsDroppedWithoutAWord) {
    struct Case {
        const char* name;
        std::optional<bool> background;  // the job in flight: none, foreground, background
        bool slot_taken;
        cloud::JobStart expected;
    };
    const Case cases[] = {
        {"a foreground job", false, false, cloud::JobStart::Dropped},
        {"a background job, slot free", true, false, cloud::JobStart::Queued},
        {"a background job, slot taken", true, true, cloud::JobStart::Dropped},
    };
    for (const Case& c : cases) {
        set_job_in_flight(cloud, c.background);
        cloud.queued_job.reset();
        if (c.slot_taken) cloud.queued_job = cloud::job_health();
        cloud.status = "before";
        EXPECT_EQ(cloud.start_job(cloud::job_sign_out()), c.expected) << c.name;
        EXPECT_EQ(cloud.status, "before") << c.name;
    }
    // Behind a background job the button stays open, and a click with the slot taken does nothing.
    set_job_in_flight(cloud, true);
    cloud.queued_job = cloud::job_health();
    cloud.status.clear();
    frames(2);
    ASSERT_TRUE(node("Sign out").enabled);
    click("Sign out");
    EXPECT_EQ(cloud.status, "");
    EXPECT_TRUE(api.requests().empty());
    cloud.job.reset();
    cloud.queued_job.reset();
}

TEST_F(SignedInLine, ARefusedServerStartsNothingAndSaysWhy) {
    cloud.server = "ftp://nowhere";
    cloud.status.clear();
    EXPECT_EQ(cloud.start_job(cloud::job_sign_out()), cloud::JobStart::Dropped);
    EXPECT_FALSE(cloud.job);
    EXPECT_FALSE(cloud.status.empty());
}
