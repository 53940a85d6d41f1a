// The guardian's device set-up form on the Family page, against the recording loopback
// server and a private secret store: when it may be sent, what Cancel keeps, and the lock
// kept (or dropped) by the refresh after the sign-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "cloud/device_lock.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud/ui/device_setup.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "scoped_env.h"
#include "sys/log.h"
#include "sys/secrets.h"

namespace {

// The id and username are those of the member built by show_family, so the account signed in by
// this reply is the one the form was opened for.
constexpr const char* kKidSession = R"({"token":"tok-kid","account":{"id":"k1","username":"kid"},"expires_at":9})";

// Sending the form does two things: it leaves a pending lock in the cloud state and starts the
// sign-in as the child. The refresh that follows then decides: with the child signed in, the
// pending lock becomes device_lock and is written out; with the guardian still signed in, it is
// dropped.
class DeviceSetup : public CloudScreenTest {
protected:
    // A guardian "ada" on the Family page, looking after "kid".
    void show_family() {
        // Starts from a fresh signed-in state, so whatever an earlier step left in the form or the
        // lock is gone. The default account status stands for an account without limits, which
        // gets the guardian's side of the page.
        cloud = signed_in();
        cloud.account_status = protocol::AccountStatus{};
        protocol::FamilyMember kid;
        kid.account = {"k1", "kid"};
        cloud.family = {kid};
        cloud.account_tab = cloud::ui::account_tab::kFamily;
        screen = [&] { cloud::ui::account_screen(cloud, saves); };
        frames(3);
    }
    // Opens the form, types into its three fields and sends it.
    void set_up(std::string_view password, std::string_view pin) {
        // The caller has to script the server's replies first, as the last click starts the
        // sign-in, and has to settle the screen afterwards. The text kind is read right after
        // typing, while that field still has the focus, to show that its input is masked.
        click("Use this device for @kid");
        type_into("@kid's password", password);
        EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind);
        type_into("New PIN (4 or more digits)", pin);
        EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind);
        type_into("PIN again", pin);
        click("Set up and sign in");
    }
    // Looks at the most recent kRecentLogLines lines, so a false answer means the text is absent
    // from those, not from everything logged before them.
    bool logged(std::string_view text) const {
        for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines))
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }
};

// PINs are compared after trimming, so "1234" and "  1234 " count as equal, but a space inside one
// is refused. Four digits means the ASCII digits: four Arabic-Indic ones fail although they are
// digits in Unicode. The password is not trimmed, so three spaces are enough.
TEST_F(DeviceSetup, SetUpAndSignInNeedsTwoEqualPinsOfFourDigitsAndAPassword) {
    cloud = signed_in();
    cloud.device_setup_for = "kid";
    screen = [&] { cloud::ui::device_setup_form("kid", cloud, cloud.busy()); };
    struct Case {
        const char *name, *pin, *again, *password;
        bool enabled;
    };
    for (const Case& c : {Case{"four digits", "1234", "1234", "pw", true},
                          Case{"spaces around the second", "1234", "  1234 ", "pw", true},
                          Case{"spaces around the first", " 1234\t", "1234", "pw", true},
                          Case{"a password of spaces", "1234", "1234", "   ", true},
                          Case{"three digits", "123", "123", "pw", false},
                          Case{"a letter", "12a4", "12a4", "pw", false},
                          Case{"an inner space", "12 34", "12 34", "pw", false},
                          Case{"other digits", "\u0661\u0662\u0663\u0664", "\u0661\u0662\u0663\u0664", "pw", false},
                          Case{"two PINs", "1234", "4321", "pw", false},
                          Case{"no password", "1234", "1234", "", false},
                          Case{"not UTF-8", "\xff\xfe\xfd\xfc", "\xff\xfe\xfd\xfc", "pw", false}}) {
        // The fields are set directly and not typed, which lets the table hold tabs and bytes that
        // are not valid UTF-8.
        cloud.device_setup_pin = c.pin;
        cloud.device_setup_pin_again = c.again;
        cloud.device_setup_password = c.password;
        frames(2);
        EXPECT_EQ(node("Set up and sign in").enabled, c.enabled) << c.name;
    }
    // Makes the form valid again, the password still being "pw" from the last case, so that the
    // running job is the one thing that can disable the button. Cancel has to stay usable
    // meanwhile.
    cloud.device_setup_pin = cloud.device_setup_pin_again = "1234";
    set_job_in_flight(cloud, false);
    frames(2);
    EXPECT_FALSE(node("Set up and sign in").enabled) << "busy";
    EXPECT_TRUE(node("Cancel").enabled);
    cloud.job.reset();
}

// The form is left half filled with a PIN too short to send, to show that Cancel keeps the text as
// it is, valid or not, and that neither opening nor closing the form sends a request.
TEST_F(DeviceSetup, CancelClosesTheFormAndKeepsWhatWasTyped) {
    show_family();
    click("Use this device for @kid");
    type_into("@kid's password", "pw");
    type_into("New PIN (4 or more digits)", "12");
    click("Cancel");
    EXPECT_FALSE(cloud.device_setup_for);
    EXPECT_FALSE(field("@kid's password"));
    click("Use this device for @kid");
    EXPECT_EQ(cloud.device_setup_password, "pw");
    EXPECT_EQ(cloud.device_setup_pin, "12");
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(DeviceSetup, ASignInAsTheChildKeepsTheLockForThatAccount) {
    show_family();
    api.reply_next({200, {}, kKidSession});
    // The replies are used in order: the sign-in takes the one scripted above, and the refresh
    // that follows it takes these. The lock is kept by that refresh, so without them the checks
    // below could not hold.
    queue_refresh(api);
    set_up("kid pass", "8642");
    // These are checked before the screen settles: the password and both PINs must leave the state
    // as soon as the form is sent, without waiting for the server's answer.
    EXPECT_EQ(cloud.device_setup_password, "");
    EXPECT_EQ(cloud.device_setup_pin, "");
    EXPECT_EQ(cloud.device_setup_pin_again, "");
    EXPECT_FALSE(cloud.device_setup_for) << "the form closes";
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(request_line(api.requests().at(0)), R"(POST /api/v1/auth/login {"username":"kid","password":"kid pass"})");

    ASSERT_TRUE(cloud.device_lock) << cloud.status;
    EXPECT_EQ(cloud.device_lock->username, "kid");
    EXPECT_EQ(cloud.device_lock->server, api.url());
    // The lock holds a hash of the PIN made with its own salt, so the expected value has to be
    // worked out again from the salt that was kept.
    EXPECT_EQ(cloud.device_lock->pin, cloud::device_lock_pin_hash(cloud.device_lock->salt, "8642"));
    const auto kept = sys::secrets::get(cloud::kDeviceLockKey);
    ASSERT_TRUE(kept);
    // Reads the stored text back through the parser and compares it with the lock in memory, so a
    // field lost in writing or parsing shows up here.
    EXPECT_EQ(cloud::parse_device_lock(*kept).value(), *cloud.device_lock);
    EXPECT_FALSE(kept->find("8642") != std::string::npos) << "only the check value is kept";
    // The plain file belongs to screenshot runs, so an ordinary run must not leave one beside the
    // secret store.
    EXPECT_FALSE(std::filesystem::exists(saves / "device_lock.json"));

    // The session is the child's now. On a locked device its Account page explains the lock in
    // place of offering Sign out, which would otherwise be a way around the PIN.
    cloud.account_tab = cloud::ui::account_tab::kAccount;
    frames(3);
    EXPECT_TRUE(shows("This device is set up for this account."));
    EXPECT_FALSE(shows("Sign out"));
    EXPECT_FALSE(logged("kid pass"));
    EXPECT_FALSE(logged("8642"));
}

TEST_F(DeviceSetup, DuringABackgroundRefreshTheSignInWaitsForItAndKeepsTheLock) {
    show_family();
    // Replies for the refresh that is started by hand. Those for the sign-in and its own refresh
    // are added further down, so the server's order is refresh, sign-in, refresh.
    queue_refresh(api);
    cloud.refresh();
    // The rest of the test means something only while this refresh is still held as a background
    // job, hence the hard stop if it is not.
    ASSERT_TRUE(cloud.job && cloud.job_is_background);
    click("Use this device for @kid");
    type_into("@kid's password", "kid pass");
    type_into("New PIN (4 or more digits)", "8642");
    type_into("PIN again", "8642");
    EXPECT_TRUE(node("Set up and sign in").enabled) << "a refresh is not busy";
    click("Set up and sign in");
    EXPECT_TRUE(cloud.queued_job) << "the sign-in waits in the queue slot";
    EXPECT_FALSE(cloud.device_setup_for);

    api.reply_next({200, {}, kKidSession});
    queue_refresh(api);
    ASSERT_TRUE(settle_screen());
    const std::vector<std::string> paths = paths_of(api.requests());
    const auto login = std::ranges::find(paths, "/api/v1/auth/login");
    ASSERT_NE(login, paths.end()) << testing::PrintToString(paths);
    // Everything requested before the sign-in must be exactly one refresh. A sign-in that overtook
    // it would shorten this range, and one that started a second refresh first would lengthen it.
    EXPECT_EQ(std::vector<std::string>(paths.begin(), login), kRefreshPaths) << "the refresh went first";
    ASSERT_TRUE(cloud.device_lock) << cloud.status;
    EXPECT_EQ(cloud.device_lock->username, "kid");
}

// A refused sign-in does not touch the pending lock itself. The refresh does, because it finds
// "ada" signed in and not "kid"; if it kept the lock, the guardian's own session would end up
// locked.
TEST_F(DeviceSetup, AWrongPasswordDropsThePendingLockAtTheNextRefresh) {
    show_family();
    api.reply_next({401, {}, R"({"error":"nope"})"});
    set_up("wrong pass", "8642");
    ASSERT_TRUE(settle_screen());
    // The status is the client's own wording; the server's "nope" is not what the user sees.
    EXPECT_EQ(cloud.status, "Invalid username or password.");
    EXPECT_EQ(cloud.account_name(), "ada") << "the guardian's session stays";
    EXPECT_TRUE(cloud.pending_device_lock) << "until the next refresh";
    queue_refresh(api);
    cloud.refresh();
    ASSERT_TRUE(settle_screen());
    EXPECT_FALSE(cloud.pending_device_lock);
    EXPECT_FALSE(cloud.device_lock);
    // The refused lock must not reach the secret store either, where it would outlast this run.
    EXPECT_EQ(sys::secrets::get(cloud::kDeviceLockKey), std::nullopt);
    EXPECT_TRUE(logged("[cloud] Invalid username or password.")) << "the failure is logged";
    EXPECT_FALSE(logged("wrong pass"));
    EXPECT_FALSE(logged("8642"));
}

// With this variable set, the lock goes to a file under the saves folder and the secret store
// stays untouched, the reverse of an ordinary run.
TEST_F(DeviceSetup, ScreenshotRunsKeepTheLockOnlyInItsPlainFile) {
    ScopedEnv screenshot{"MORVIC_SCREENSHOT", "1"};
    show_family();
    api.reply_next({200, {}, kKidSession});
    queue_refresh(api);
    set_up("kid pass", "8642");
    ASSERT_TRUE(settle_screen());
    ASSERT_TRUE(cloud.device_lock) << cloud.status;
    EXPECT_EQ(sys::secrets::get(cloud::kDeviceLockKey), std::nullopt);
    EXPECT_EQ(cloud::read_device_lock_file(saves / "device_lock.json"), cloud.device_lock);
}

}  // namespace
