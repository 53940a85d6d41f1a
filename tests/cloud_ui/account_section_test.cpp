// The account and server section in its four states, the kept-session row, the locked
// device's rows and the "⋯" menu, against the recording loopback server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "cloud/device_lock.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/account_section.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "scoped_env.h"
#include "sys/secrets.h"

// Drives account_section in headless frames and checks three things: the labels it draws, what a
// click writes to the cloud state, and which requests reach the loopback server. Each test fills
// the fixture's cloud first, calls show() to make the section the screen, then changes cloud
// directly or clicks. A direct change appears in the tree only once further frames are drawn,
// hence the frames() calls before the next look. Jobs are placed in cloud.job by hand to imitate a
// busy program, and taken out again before a step that needs it idle.
class Section : public CloudScreenTest {
protected:
    // The lambda reads cloud when a frame is drawn, so a test may later assign a whole new state
    // without calling show() again.
    void show() {
        screen = [&] { cloud::ui::account_section(cloud, saves); };
        frames(3);
    }
    // Gives the raw text of the settings file, so that a test can compare what was written
    // character by character. "<missing>" keeps an absent file apart from an empty one.
    std::string settings_file() const { return base::read_file(saves / "cloud.json").value_or("<missing>"); }
};


TEST_F(Section, SignedInOnADeviceLockedToThatAccountOffersNoSignOut) {
    cloud = signed_in();
    // The name and the server address match the session, which makes this the lock's own account.
    // No PIN is typed here, so the other two fields are mere filler.
    cloud.device_lock = cloud::DeviceLock{"ada", "s", std::string(64, 'a'), api.url()};
    show();
    EXPECT_TRUE(shows("Signed in as @ada"));
    EXPECT_FALSE(shows("Sign out"));
    EXPECT_TRUE(shows("Account options"));
    EXPECT_TRUE(shows("This device is set up for this account."));

    // The session stays as it was, so the return of "Sign out" shows that the lock alone had
    // hidden it.
    cloud.device_lock.reset();
    frames(2);
    EXPECT_TRUE(shows("Sign out"));
    EXPECT_FALSE(shows("This device is set up for this account."));
    // false places a foreground job, which disables the button; true, used further down, places a
    // background one.
    set_job_in_flight(cloud, false);
    frames(2);
    EXPECT_FALSE(node("Sign out").enabled) << "busy";
    cloud.job.reset();
}

TEST_F(Section, AnotherAccountOnALockedDeviceSignsInOnlyAsTheLocksAccount) {
    cloud = signed_in();
    // The session belongs to ada and the lock to kid, so the section must draw the lock's sign-in
    // form instead of the signed-in row.
    lock_device();
    // A third name, so that finding "kid" below proves that the section overwrites the field.
    cloud.username = "someone";
    show();
    EXPECT_FALSE(shows("Signed in as @ada"));
    EXPECT_TRUE(shows("Server: " + api.url()));
    EXPECT_TRUE(shows("This device is set up for @kid."));
    EXPECT_TRUE(shows("Guardian PIN"));
    EXPECT_FALSE(shows("Create an account"));
    EXPECT_EQ(cloud.username, "kid") << "the lock's account is the only one offered";
    set_job_in_flight(cloud, false);
    frames(1);
    EXPECT_FALSE(node("Sign in as @kid").enabled) << "busy";
    cloud.job.reset();
    frames(1);

    // The spaces belong to the password and must reach the server untrimmed, unlike those around a
    // PIN.
    type_into("Password", " pw ");
    EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind);
    EXPECT_EQ(cloud.password, " pw ");
    // The answer is queued before the click, so it is ready when the request arrives.
    api.reply_next({401, {}, R"({"error":"nope"})"});
    click("Sign in as @kid");
    // Looked at before settle_screen(), so it is the click that empties the field and not the
    // server's answer.
    EXPECT_EQ(cloud.password, "") << "moved into the request";
    ASSERT_TRUE(settle_screen());
    const auto seen = api.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(request_line(seen[0]), R"(POST /api/v1/auth/login {"username":"kid","password":" pw "})");
    // A 401 gets the program's own wording; the server's "nope" is not passed on.
    EXPECT_EQ(cloud.status, "Invalid username or password.");
}

TEST_F(Section, AKeptSessionNamesTheSavedAccountAndRetriesOrSignsOutHere) {
    cloud = on_server(api.url());
    // A token with no account behind it is what the section treats as a kept session. With the
    // username empty as well, it falls back to "your saved account".
    cloud.token = "tok";
    cloud.username = "";
    show();
    EXPECT_TRUE(shows("Signed in as your saved account (offline)"));
    EXPECT_TRUE(shows("Couldn't reach " + api.url() + ". Your session is kept and will reconnect automatically."));
    cloud.username = "ada";
    frames(1);
    EXPECT_TRUE(shows("Signed in as @ada (offline)"));
    set_job_in_flight(cloud, false);
    frames(1);
    EXPECT_FALSE(node("Retry now").enabled);
    EXPECT_FALSE(node("Sign out on this device").enabled);

    // "Retry now" clears the automatic re-check and waits behind the background job.
    cloud.reconnect_at = clock_now + std::chrono::seconds(10);
    // A background job leaves "Retry now" enabled, but the job slot is taken, so the click puts
    // the check into queued_job.
    set_job_in_flight(cloud, true);
    frames(1);
    click("Retry now");
    EXPECT_FALSE(cloud.reconnect_at);
    EXPECT_TRUE(cloud.queued_job.has_value());
    // Both slots are emptied, or the next click would wait again instead of sending.
    cloud.job.reset();
    cloud.queued_job.reset();

    // Idle, the check goes out at once and its answer signs in.
    api.reply_next({200, {}, kMeJson});
    // The check is the first request, so its answer was queued first; the answers for the refresh
    // that follows a sign-in come after it.
    queue_refresh(api);
    click("Retry now");
    ASSERT_TRUE(settle_screen());
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(request_line(api.requests()[0]), "GET /api/v1/auth/me");
    EXPECT_EQ(api.requests()[0].header("Authorization"), "Bearer tok");
    frames(2);
    EXPECT_TRUE(shows("Signed in as @ada"));
}

TEST_F(Section, SigningOutOnThisDeviceSendsNothingAndKeepsTheUsername) {
    cloud = on_server(api.url());
    cloud.token = "tok";
    cloud.username = "ada";
    // The token is held twice, in the state and in the secret store under a key made from the
    // server address. Signing out has to clear both.
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(api.url()), "tok"));
    cloud.servers = {"https://recent.test"};
    show();
    click("Sign out on this device");
    EXPECT_TRUE(api.requests().empty());
    EXPECT_EQ(cloud.status, "Signed out on this device");
    EXPECT_FALSE(cloud.token);
    EXPECT_EQ(sys::secrets::get(cloud::credential_key(api.url())), std::nullopt);
    EXPECT_EQ(cloud.username, "ada");
    // The whole file is compared, so this also shows that neither the token nor the username is
    // written to it.
    EXPECT_EQ(settings_file(), R"({"server":")" + api.url() + R"(","servers":["https://recent.test"]})");
    frames(2);
    EXPECT_TRUE(shows("Create an account")) << "signed out";
}

TEST_F(Section, DisconnectingForgetsTheSessionHereOnlyAndIsNotOfferedUnderALock) {
    cloud = signed_in();
    show();
    click("Account options");
    EXPECT_TRUE(shows("Server: " + api.url()));
    ASSERT_TRUE(shows("Disconnect on this device"));
    click("Disconnect on this device");
    EXPECT_TRUE(api.requests().empty());
    // The account and the token go without any request, which is why the status warns that the
    // server session may still be active.
    EXPECT_FALSE(cloud.account);
    EXPECT_FALSE(cloud.token);
    EXPECT_EQ(cloud.status, "Disconnected on this device; the server session may still be active");
    frames(2);
    EXPECT_FALSE(shows("Disconnect on this device")) << "the menu closed";

    cloud = signed_in();
    // The lock is for the signed-in account, so the signed-in row and its menu are still drawn.
    // The "Server" row proves that the menu opened, so the missing entry is due to the lock.
    cloud.device_lock = cloud::DeviceLock{"ada", "s", std::string(64, 'a'), api.url()};
    frames(2);
    click("Account options");
    EXPECT_TRUE(shows("Server: " + api.url()));
    EXPECT_FALSE(shows("Disconnect on this device"));
}

TEST_F(Section, UnlockTakesTheRightPinAroundSpacesAndEmptiesTheFieldEveryTime) {
    cloud = on_server(api.url());
    lock_device();
    show();
    struct Step {
        const char* typed;
        std::string status;
        bool locked_after;
    };
    // The accepted PIN comes last because it removes the lock and the "Unlock" button with it. Its
    // row loses the space and tab in front and the wide space U+3000 behind, which leaves 2468. An
    // empty field counts as a wrong PIN and does not disable the button.
    const Step steps[] = {
        {"2469", "That isn't the PIN", true},
        {"", "That isn't the PIN", true},
        {"' OR 1=1 --\xF0\x9F\x94\x91", "That isn't the PIN", true},
        {" \t2468\u3000", "Unlocked: anyone can sign in on this device again", false},
    };
    set_job_in_flight(cloud, false);  // Unlock needs no server: it works while busy
    for (const Step& s : steps) {
        // Set in the state and not typed, so a row can hold a tab or any other character.
        cloud.pin_input = s.typed;
        frames(1);
        ASSERT_TRUE(node("Unlock").enabled);
        click("Unlock");
        EXPECT_EQ(cloud.status, s.status) << s.typed;
        EXPECT_EQ(cloud.device_lock.has_value(), s.locked_after) << s.typed;
        EXPECT_EQ(cloud.pin_input, "") << s.typed;
    }
    cloud.job.reset();
    // The stored lock has to go too, not just the copy in memory.
    EXPECT_EQ(sys::secrets::get(cloud::kDeviceLockKey), std::nullopt);
    frames(2);
    EXPECT_TRUE(shows("Create an account"));
}

TEST_F(Section, AStoreThatRefusesTheUnlockKeepsTheLock) {
    cloud = on_server(api.url());
    lock_device();
    ScopedEnv screenshot{"MORVIC_SCREENSHOT", "1"};
    // A folder with something in it stands where the file would be, so the path can't be opened as
    // a file, and a plain remove refuses it.
    std::filesystem::create_directories(saves / "device_lock.json" / "in-the-way");
    show();
    type_into("Guardian PIN", "2468");
    EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind);
    click("Unlock");
    EXPECT_THAT(cloud.status, testing::StartsWith("Couldn't unlock: "));
    // The PIN was right, but the lock in memory may go only when the stored one does; otherwise
    // the two would disagree.
    EXPECT_TRUE(cloud.device_lock);
    EXPECT_EQ(cloud.pin_input, "");
}

TEST_F(Section, TheServerEditorOffersTheDefaultAndRecentServersButNeverTheCurrentOne) {
    cloud = on_server(api.url());
    const std::string fallback = cloud::default_server_url();
    const std::string use_default = "Use " + fallback + " (the default)";
    // The current server is in the list and one address is there twice. Of the four entries three
    // are drawn, as only the current one is skipped and equal ones are not merged.
    cloud.servers = {"https://a.test", api.url(), "https://b.test", "https://a.test"};
    show();
    EXPECT_TRUE(shows("Server: " + api.url()));
    EXPECT_FALSE(shows("Server address (empty: the default)"));
    click("Change the server");
    EXPECT_TRUE(cloud.server_editor_open);
    EXPECT_TRUE(shows("Done"));
    EXPECT_TRUE(shows(use_default));
    EXPECT_THAT(access_lookup::labels_starting(tree, "Use "),
                testing::UnorderedElementsAre(use_default, "Use https://a.test", "Use https://b.test", "Use https://a.test"));
    EXPECT_FALSE(shows("Forget " + api.url())) << "the current server is not offered";

    // Forgetting removes every equal entry and saves the list; the current server stays.
    click("Forget https://a.test");
    // One click takes out both equal entries, and the two that are left keep their order.
    EXPECT_EQ(cloud.servers, (std::vector<std::string>{api.url(), "https://b.test"}));
    EXPECT_EQ(cloud.server, api.url());
    EXPECT_THAT(settings_file(), testing::HasSubstr(R"("servers":[")" + api.url() + R"(","https://b.test"])"));

    // The default's own address draws no "Use … (the default)"; an empty field does.
    cloud.server = fallback;
    frames(2);
    EXPECT_FALSE(shows(use_default));
    // A field holding only spaces counts as empty.
    cloud.server = "  ";
    frames(2);
    EXPECT_TRUE(shows(use_default));
}

TEST_F(Section, TheFirstTypedCharacterDropsTheGrantsAndDoneTakesOrRefusesTheAddress) {
    cloud = on_server(api.url());
    cloud.server_editor_open = true;
    // One default-made grant is enough, since the test only asks whether the list gets emptied.
    cloud.mod_grants.emplace_back();
    show();
    type_into("Server address", "x");
    EXPECT_EQ(cloud.server, api.url() + "x");
    EXPECT_TRUE(cloud.mod_grants.empty()) << "grants of the old server go at the first change";
    click("Server address (empty: the default)");  // the field lets go of the keyboard

    cloud.server = "not a server";
    frames(1);
    click("Done");
    EXPECT_TRUE(cloud.server_editor_open) << "a malformed address keeps the editor open";
    EXPECT_FALSE(cloud.status.empty());
    EXPECT_EQ(cloud.server, "not a server") << "what was typed stays";
    frames(2);
    // Looks for whatever message was set, so the wording can change without breaking the test.
    EXPECT_TRUE(shows(cloud.status)) << "the forms show the message";

    // The address is accepted this time, so "Done" closes the editor at once and the health check
    // follows as a job.
    cloud.server = api.url();
    api.reply({200, {}, kHealthJson});
    frames(1);  // "Done" sits after the address
    click("Done");
    EXPECT_FALSE(cloud.server_editor_open);
    ASSERT_TRUE(settle_screen());
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(request_line(api.requests().back()), "GET /api/v1/health");
}

TEST_F(Section, UsingARecentServerSwitchesToItAndClosesTheEditor) {
    // A second server lets the test tell who was asked: the new one gets a single health check,
    // the old one nothing.
    ApiServer other;
    other.reply({200, {}, kHealthJson});
    cloud = on_server(api.url());
    cloud.servers = {other.url()};
    cloud.server_editor_open = true;
    show();
    set_job_in_flight(cloud, false);
    frames(2);
    EXPECT_FALSE(node("Use " + other.url()).enabled) << "busy";
    EXPECT_FALSE(node("Forget " + other.url()).enabled);
    EXPECT_FALSE(shows("Done")) << "Change and Done hide while busy";
    cloud.job.reset();
    frames(2);
    click("Use " + other.url());
    EXPECT_EQ(cloud.server, other.url());
    EXPECT_FALSE(cloud.server_editor_open);
    ASSERT_TRUE(settle_screen());
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].path, "/api/v1/health");
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(Section, BadInputGetsThePartsMessagesAndNoCrash) {
    // Malformed in three ways: an array in place of the address, bytes that are not UTF-8, and one
    // closing brace too many.
    ASSERT_TRUE(base::write_file_creating_folders(saves / "cloud.json", "{\"server\":[1,2],\"servers\":\"\xff\xfe\"}}"));
    cloud = on_server(api.url());
    const std::string huge(5000, 'n');
    // An overlong entry, one with printf conversions that would misbehave if used as a format, and
    // one ending in the middle of a UTF-8 character.
    cloud.servers = {huge, "%s%n%d", "https://ok.test/\xC3"};
    cloud.server_editor_open = true;
    cloud.status = huge + "\n\t\xF0\x9F\x98\x80";
    show();
    EXPECT_TRUE(shows("Create an account"));
    // Behind a background job an accepted address's health check only waits in the slot, so
    // nothing leaves this machine.
    set_job_in_flight(cloud, true);
    for (const char* typed : {"", " ", "http://", "javascript:alert(1)", "https://a.test/../../etc", "\xC3\x28",
                              "ftp://x", "https://[::1]:99999", "%s%n"}) {
        cloud.server = typed;
        frames(1);
        click("Done");
        // A refused address leaves a message and an open editor, an accepted one neither. Checking
        // that the two agree spares the test from saying which addresses are valid.
        EXPECT_EQ(cloud.server_editor_open, cloud.status != "") << typed;
        // An accepted address has left its health check here and closed the editor, so both are
        // put back for the next round.
        cloud.queued_job.reset();
        cloud.server_editor_open = true;
    }
    cloud.job.reset();
    EXPECT_TRUE(api.requests().empty());
    cloud = signed_in();
    cloud.account->username = huge;
    frames(2);
    EXPECT_TRUE(shows("Signed in as @" + huge));
    cloud.account.reset();
    cloud.device_lock = cloud::DeviceLock{huge, "", "", ""};
    // Built by count because a string literal would end at its first NUL.
    cloud.password = std::string(3000, '\0');
    frames(2);
    EXPECT_TRUE(shows("This device is set up for @" + huge + "."));
    cloud.pin_input = huge;
    click("Unlock");
    // The lock's other fields are empty, and that must not make an arbitrary PIN match.
    EXPECT_EQ(cloud.status, "That isn't the PIN");
}
