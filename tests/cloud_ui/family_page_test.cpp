// The Family page's rows in headless frames against the recording loopback server: the
// device unlock, the member rows, the home-network line, the add-child rows and a limited
// account's own page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/device_lock.h"
#include "cloud/endpoints/social.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud/ui/family_rows.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "scoped_env.h"
#include "sys/secrets.h"

namespace {

// The id is read from the username before the move, as a braced list is evaluated left to right.
// An empty birth year stands for one the server does not know.
protocol::FamilyMember member(std::string username, std::optional<std::int32_t> birth_year = 2015, bool online = false) {
    protocol::FamilyMember m;
    m.account = {"id-" + username, std::move(username)};
    m.birth_year = birth_year;
    m.online = online;
    return m;
}

// The page is drawn from the cloud state in each frame, so a test that changes that state directly
// has to run frames before it looks at the page again.
class FamilyPage : public CloudScreenTest {
protected:
    void show(std::vector<protocol::FamilyMember> family = {member("kid")}) { show_family_page(std::move(family)); }
    // The harness's lock of the device for "kid", shown.
    void lock_device() {
        // This method hides the harness's one of the same name, so the call has to be qualified or
        // it would call itself without end. The frames redraw the page with the lock in place.
        CloudScreenTest::lock_device();
        frames(2);
    }
    // Does not settle the screen, so a caller that expects a request has to settle first or it may
    // not be in the list yet.
    std::vector<std::string> sent() {
        std::vector<std::string> lines;
        for (const SeenRequest& seen : api.requests()) lines.push_back(request_line(seen));
        return lines;
    }
};

// The lock is checked and lifted on the device itself, so the whole test must pass without a
// request. A try empties the field whether the PIN was right or wrong, and a wrong one leaves the
// lock as it was.
TEST_F(FamilyPage, OnlyTheRightPinTypedIntoTheUnlockRowLiftsTheLock) {
    show();
    lock_device();
    EXPECT_TRUE(shows("Guardian"));
    EXPECT_FALSE(shows("Use this device for @kid")) << "not offered on a locked device";

    type_into("PIN", "1357");
    EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind);
    click("Unlock this device");
    EXPECT_EQ(cloud.status, "That isn't the PIN");
    EXPECT_EQ(cloud.pin_input, "");
    EXPECT_TRUE(cloud.device_lock);

    // The right PIN with spaces around it: Enter must leave both the text and the lock alone, and
    // the button then accepts it, so the ends are trimmed before the check.
    type_into("PIN", " 2468 ");
    press(ImGuiKey_Enter);
    EXPECT_TRUE(cloud.device_lock) << "Enter does nothing";
    EXPECT_EQ(cloud.pin_input, " 2468 ");
    click("Unlock this device");
    EXPECT_EQ(cloud.status, "Unlocked: anyone can sign in on this device again");
    EXPECT_EQ(cloud.pin_input, "");
    EXPECT_FALSE(cloud.device_lock);
    // The stored copy has to go along with the one in memory, or the lock would be back the next
    // time it is read.
    EXPECT_EQ(sys::secrets::get(cloud::kDeviceLockKey), std::nullopt);
    frames(2);
    EXPECT_FALSE(shows("Guardian"));
    EXPECT_TRUE(shows("Use this device for @kid"));
    EXPECT_TRUE(api.requests().empty());
}

// The PIN is right here, so the failure comes from removing the stored lock. The lock in memory
// must then stay as well, otherwise the page would call the device unlocked while the stored copy
// remained.
TEST_F(FamilyPage, AnUnlockTheStoreRefusesKeepsTheLock) {
    show();
    lock_device();
    // Screenshot runs keep the lock in a plain file: a folder in its place cannot be removed.
    ScopedEnv screenshot{"MORVIC_SCREENSHOT", "1"};
    // The inner folder matters: an empty folder could be removed like a file, whereas one with
    // something in it cannot.
    std::filesystem::create_directories(saves / "device_lock.json" / "in-the-way");
    type_into("PIN", "2468");
    click("Unlock this device");
    EXPECT_THAT(cloud.status, testing::StartsWith("Couldn't unlock: "));
    EXPECT_TRUE(cloud.device_lock);
    EXPECT_EQ(cloud.pin_input, "");
    EXPECT_TRUE(shows("Guardian"));
}

// The button appears when the birth year is at least 14 years back: with 2040 as the current year,
// 2026 gets it and 2027 does not. An unknown year gets none.
TEST_F(FamilyPage, LiftLimitsOnlyForABirthYearFourteenYearsBack) {
    // The year comes from a fixed day and not from the clock, so the limit under test stays the
    // same whenever the test is run.
    const std::int32_t year = cloud::endpoints::current_year(std::chrono::sys_days{std::chrono::year{2040} / 6 / 1});
    ASSERT_EQ(year, 2040);
    cloud = signed_in();
    const std::vector<protocol::FamilyMember> family = {member("old", year - 14), member("young", year - 13),
                                                        member("unknown", std::nullopt), member("a b/c", 1900)};
    screen = [&] {
        for (const protocol::FamilyMember& m : family) cloud::ui::family_member_row(m, cloud.busy(), cloud, year);
    };
    frames(3);
    EXPECT_TRUE(shows("Lift limits of @old"));
    EXPECT_FALSE(shows("Lift limits of @young"));
    EXPECT_FALSE(shows("Lift limits of @unknown"));
    EXPECT_TRUE(shows("@a b/c"));

    click("Lift limits of @a b/c");
    ASSERT_TRUE(settle_screen());
    // The space becomes %20 and the slash %2F. An unescaped slash would split the name in two and
    // the request would go to another path. This must also be the only request sent.
    EXPECT_THAT(sent(), testing::ElementsAre("POST /api/v1/family/a%20b%2Fc/release null"))
        << "the name is one path segment";
}

// A foreground job makes the page busy and disables the switch; a background refresh does not, so
// the change takes the queue slot and is sent afterwards.
TEST_F(FamilyPage, TheOnlineSwitchWaitsBehindARefreshAndIsOffDuringAForegroundJob) {
    show({member("kid", 2015, false)});
    set_job_in_flight(cloud, false);
    frames(2);
    EXPECT_FALSE(node("@kid online with family").enabled);

    set_job_in_flight(cloud, true);
    frames(2);
    click("@kid online with family");
    EXPECT_TRUE(cloud.queued_job) << "waits behind the refresh";
    // The queued change is not shown ahead of time: the switch keeps the member's last known value
    // until the server has answered.
    EXPECT_EQ(node("@kid online with family").checked, false) << "shows the server's value";
    EXPECT_TRUE(api.requests().empty());
    api.reply_next({200, {}, R"({"account":{"id":"k","username":"kid"},"online":true})"});
    ASSERT_TRUE(settle_screen());
    // Guards the index below, which would otherwise read from an empty list if the queued change
    // were lost.
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(sent()[0], R"(POST /api/v1/family/kid/online {"online":true})");
}

// There is one form for the whole page, and device_setup_for says whose it is. Choosing another
// member changes the target and the labels but leaves the typed text, so a password meant for @kid
// is still there under @bo.
TEST_F(FamilyPage, UseThisDeviceForASecondMemberRetargetsTheForm) {
    show({member("kid"), member("bo")});
    click("Use this device for @kid");
    EXPECT_TRUE(shows("Set this device up for @kid: it signs in as them, and only your PIN signs out."));
    type_into("@kid's password", "secret");
    click("Use this device for @bo");
    EXPECT_EQ(cloud.device_setup_for, "bo");
    EXPECT_TRUE(shows("Set this device up for @bo: it signs in as them, and only your PIN signs out."));
    EXPECT_TRUE(field("@bo's password"));
    EXPECT_EQ(cloud.device_setup_password, "secret") << "the fields are kept";
}

// The link is the server's own address with "/network" added. With an address of another scheme,
// such as ftp, no link can be made: that line is left out, the rest of the page stays and no error
// is reported.
TEST_F(FamilyPage, TheNetworkLineLinksToTheServersPageWhenTheServerIsUsable) {
    show();
    click("claim it on the website");
    EXPECT_THAT(links.urls, testing::ElementsAre(api.url() + "/network"));

    cloud.server = "ftp://nowhere";
    cloud.status = "as it was";
    frames(2);
    EXPECT_FALSE(shows("claim it on the website"));
    EXPECT_TRUE(shows("Accounts you look after: they play only what you allow, and online only with family."));
    EXPECT_EQ(cloud.status, "as it was");
}

// The username must not be blank, while the password counts as typed: eight spaces pass and seven
// characters do not. A month or year of 0 means that nothing has been chosen yet.
TEST_F(FamilyPage, AddIsOfferedOnlyWithAUsernameAnEightBytePasswordAndABirthDate) {
    screen = [&] {
        cloud::ui::child_credentials_row(cloud);
        cloud::ui::add_child_form(cloud, 2040, cloud.busy());
    };
    cloud = signed_in();
    frames(2);
    struct Case {
        const char* name;
        const char* username;
        const char* password;
        std::uint32_t month;
        std::int32_t year;
        bool enabled;
    };
    for (const Case& c : {Case{"all there", "kid", "12345678", 5, 2030, true},
                          Case{"seven bytes", "kid", "1234567", 5, 2030, false},
                          Case{"eight bytes of spaces", "kid", "        ", 5, 2030, true},
                          Case{"a username of spaces", "   ", "12345678", 5, 2030, false},
                          Case{"no month", "kid", "12345678", 0, 2030, false},
                          Case{"no year", "kid", "12345678", 5, 0, false}}) {
        cloud.child_username = c.username;
        cloud.child_password = c.password;
        cloud.child_birth_month = c.month;
        cloud.child_birth_year = c.year;
        frames(2);
        EXPECT_EQ(node("Add").enabled, c.enabled) << c.name;
    }
    // The fields are filled in again below because the last case left the year at 0, which would
    // disable Add by itself and hide whether the running job does.
    set_job_in_flight(cloud, false);
    cloud.child_username = "kid";
    cloud.child_password = "12345678";
    cloud.child_birth_month = 5;
    cloud.child_birth_year = 2030;
    frames(2);
    EXPECT_FALSE(node("Add").enabled) << "busy";
    cloud.job.reset();
}

// Covers the way from the lists to the request: the choices are kept as numbers in the cloud state
// and go out as birth_year and birth_month.
TEST_F(FamilyPage, TheBirthListsAndWhatAddSends) {
    cloud = signed_in();
    screen = [&] {
        cloud::ui::child_credentials_row(cloud);
        cloud::ui::add_child_form(cloud, 2040, cloud.busy());
    };
    frames(2);
    click("Month");
    std::vector<std::string> months;
    for (int m = 1; m <= 12; ++m) months.push_back(std::to_string(m));
    EXPECT_EQ(entries(), months);
    click("3");
    EXPECT_EQ(cloud.child_birth_month, 3u);
    click("Year");
    const std::vector<std::string> years = entries();
    // Both ends are included, so 2040 down to 1900 makes 141 entries, the newest first.
    ASSERT_EQ(years.size(), 2040u - 1900u + 1u);
    EXPECT_EQ(years.front(), "2040");
    EXPECT_EQ(years.back(), "1900");
    click("2040");
    EXPECT_EQ(cloud.child_birth_year, 2040);

    // The two fields are treated differently: "  new kid " is sent as "new kid", but the spaces
    // around the password are part of it and are sent as typed.
    type_into("Their username", "  new kid ");
    type_into("Their password", " pass word ");
    EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind);
    click("Add");
    // The name and password are emptied on the click, before any reply arrives, while the chosen
    // month and year stay.
    EXPECT_EQ(cloud.child_username, "");
    EXPECT_EQ(cloud.child_password, "");
    EXPECT_EQ(cloud.child_birth_month, 3u);
    EXPECT_EQ(cloud.child_birth_year, 2040);
    api.reply_next({200, {}, R"({"account":{"id":"k","username":"new kid"},"online":false})"});
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(sent()[0],
              R"(POST /api/v1/family {"username":"new kid","password":" pass word ","birth_year":2040,"birth_month":3})");
}

// The kid is still in the family list here. The limited status alone has to switch the page to the
// account's own view, so neither that member's row nor the add-child fields may show.
TEST_F(FamilyPage, ALimitedAccountSeesItsOwnLimitsAndMayLiftThemOnlyWhenAllowed) {
    show();
    protocol::AccountStatus status;
    status.limited = true;
    status.online = true;
    status.can_release = true;
    status.guardian = "mum";
    cloud.account_status = status;
    frames(2);
    EXPECT_TRUE(shows("Looked after by @mum. Submitting, sharing and namespaces go through them."));
    EXPECT_TRUE(shows("Online play: on, with your family."));
    EXPECT_FALSE(shows("Their username")) << "nothing of a guardian's";
    EXPECT_FALSE(shows("@kid"));
    click("Lift my limits (I'm 18 or over)");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(sent()[0], "POST /api/v1/auth/release null");

    // The local status is a copy, so each change has to be assigned to the cloud state again
    // before the next frames. Without a guardian's name the line says "your guardian".
    status.guardian.reset();
    status.online = false;
    status.can_release = false;
    cloud.account_status = status;
    frames(2);
    EXPECT_TRUE(shows("Looked after by your guardian. Submitting, sharing and namespaces go through them."));
    EXPECT_TRUE(shows("Online play: off (your guardian can turn it on)."));
    EXPECT_FALSE(shows("Lift my limits (I'm 18 or over)"));

    // Release is allowed again, so the lock is the one thing left that can hide the button. If it
    // stayed, the child could lift the limits on a device that is meant to need the guardian's
    // PIN.
    status.can_release = true;
    cloud.account_status = status;
    lock_device();
    EXPECT_TRUE(shows("Guardian"));
    EXPECT_FALSE(shows("Lift my limits (I'm 18 or over)")) << "never on a locked device";
}

}  // namespace
