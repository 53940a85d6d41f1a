// The sign-in and create-account forms: when their buttons open, what Enter does, what each
// request carries, the status line, switching forms, the Terms links and the fields' kinds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "cloud/endpoints/social.h"
#include "cloud/friendly_error.h"
#include "cloud/ui/account_section.h"
#include "cloud/ui/sign_in_forms.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "refusing_port.h"
#include "sys/log.h"

using testing::HasSubstr;
using testing::Not;

// Shows the account section to a signed-out user and checks both forms by what they draw, store
// and send. The fields write straight into cloud, so a test either types through fill() or sets
// the members and draws a frame before looking. Replies are scripted before the click or Enter
// that sends, and settle_screen() then waits for the job. cloud.create_mode picks the form, and
// cloud.asked_in_form decides whether cloud.status appears under the password.
class Forms : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = on_server(api.url());
        screen = [&] { cloud::ui::account_section(cloud, saves); };
        // Lays the form out once, so that the first fill() or click() of a test has nodes to find.
        frames(3);
    }
    // Types into the field so labelled (the username and password fields are labelled so).
    void fill(std::string_view label, std::string_view text) { type_into(label, text); }
};


TEST_F(Forms, SignInOpensOnlyForAUsernameBesidesSpacesAndAPassword) {
    EXPECT_TRUE(shows("To submit and share mods, and play online. Making mods needs no account."));
    struct Case {
        const char *username, *password;
        bool enabled;
    };
    // U+3000 is a full-width space outside ASCII, so a check for ASCII blanks alone would take it
    // for a name. A single space does count as a password, because passwords are not trimmed.
    for (const Case& c : {Case{"", "", false}, Case{"   ", "pw", false}, Case{"\u3000\t", "pw", false},
                          Case{"ada", "", false}, Case{" ada ", " ", true}}) {
        cloud.username = c.username;
        cloud.password = c.password;
        frames(1);
        EXPECT_EQ(node("Sign in").enabled, c.enabled) << "'" << c.username << "' '" << c.password << "'";
    }
    // Bounds hold the top edge at index 1 and the bottom edge at 3, so this asks for a button at
    // least 36 high.
    const auto button = *node("Sign in").bounds;
    EXPECT_GE(button[3] - button[1], 36);
    set_job_in_flight(cloud, false);
    frames(1);
    EXPECT_FALSE(node("Sign in").enabled) << "busy";
    ASSERT_TRUE(field("Username"));
    EXPECT_FALSE(field("Username")->enabled);
    cloud.job.reset();
}

TEST_F(Forms, EnterWithoutAPasswordMovesOnAndWithBothSendsTheTrimmedNameAndTheRawPassword) {
    fill("Username", "  ada ");
    EXPECT_EQ(text_kind, ui::gui::kPlainTextKind);
    // With the password still empty, Enter only moves the focus; text_kind tells which sort of
    // field has the keyboard now.
    press(ImGuiKey_Enter);
    EXPECT_TRUE(api.requests().empty());
    EXPECT_FALSE(cloud.job);
    EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind) << "the password field has the keyboard";
    // Typed without a click, so the text reaches the password only if Enter really moved the focus
    // there.
    type(" s3cret ");
    EXPECT_EQ(cloud.password, " s3cret ");

    // The session is scripted ahead of the replies for the refresh, in the order the requests go
    // out after a sign-in.
    api.reply_next({200, {}, kSessionJson});
    queue_refresh(api);
    press(ImGuiKey_Enter);
    EXPECT_EQ(cloud.password, "") << "moved into the request";
    EXPECT_EQ(cloud.username, "  ada ") << "the field keeps what was typed";
    ASSERT_TRUE(settle_screen());
    const auto seen = api.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(request_line(seen[0]), R"(POST /api/v1/auth/login {"username":"ada","password":" s3cret "})");
    EXPECT_FALSE(seen[0].header("Authorization"));
    frames(2);
    EXPECT_TRUE(shows("Signed in as @ada"));
    // Read after the sign-in is complete, when both the typed password and the session's token
    // have been through the code.
    for (const sys::LogLine& line : sys::recent_log_lines(200)) {
        EXPECT_THAT(line.text, Not(HasSubstr("s3cret")));
        EXPECT_THAT(line.text, Not(HasSubstr("tok-fresh")));
    }
}

TEST_F(Forms, ARefusedSignInShowsTheServersWordsUnderThePassword) {
    fill("Username", "ada");
    fill("Password", "pw");
    // The body says only "no", while the status expected below is a full sentence, so the body's
    // text is not what the user sees.
    api.reply_next({401, {}, R"({"error":"no"})"});
    click("Sign in");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(cloud.status, "Invalid username or password.");
    frames(1);
    EXPECT_TRUE(shows("Invalid username or password.")) << "under the password field";
}

TEST_F(Forms, TheStatusLineShowsFailuresButNeverWorking) {
    // Long enough to show that the line is not cut at some buffer size.
    const std::string huge(20000, 'x');
    cloud.asked_in_form = true;
    for (const std::string& status : {std::string("Invalid username or password."), huge}) {
        cloud.status = status;
        frames(1);
        EXPECT_TRUE(shows(status)) << status.size();
    }
    // The working text travels in the same status field as failures, so the form has to tell it
    // apart and leave it out.
    cloud.status = std::string(cloud::kWorkingText);
    frames(1);
    EXPECT_FALSE(shows(cloud::kWorkingText));
    cloud.status = "Could not connect: refused";
    cloud.create_mode = true;
    frames(1);
    EXPECT_TRUE(shows(cloud.status)) << "the create-account form shows it under its password too";
}

// A refresh that failed before anything was typed is no failed sign-in; a server out of reach
// after the user's own attempt is that attempt's failure, in either form.
TEST_F(Forms, OnlyTheAnswerToTheUsersOwnAttemptShowsUnderThePassword) {
    const std::string unreachable = cloud::friendly_network_error("Could not connect: refused");
    // Two forms times four rows make eight combinations. In each row the last value equals the
    // first: whether the user sent the form decides, not which failure it was.
    for (const bool create : {false, true})
        for (const auto& [sent, status, under] :
             {std::tuple{false, std::string("Session expired. Sign in again."), false},
              std::tuple{true, std::string("Session expired. Sign in again."), true},
              std::tuple{false, unreachable, false}, std::tuple{true, unreachable, true}}) {
            cloud.create_mode = create;
            cloud.asked_in_form = sent;
            cloud.status = status;
            frames(1);
            EXPECT_EQ(shows(status), under) << create << " " << sent << " " << status;
            EXPECT_EQ(cloud::ui::section_shows_status(cloud), under) << "the window around it repeats it not";
        }
}

TEST_F(Forms, AnUnreachableServerAfterSendingShowsUnderThePasswordAndSwitchingFormsClearsIt) {
    const RefusingPort refusing;
    // The screen lambda reads cloud at each draw, so replacing the whole object is enough to move
    // the form to the other server.
    cloud = on_server(refusing.url());
    frames(2);
    fill("Username", "ada");
    fill("Password", "pw");
    click("Sign in");
    ASSERT_TRUE(settle_screen());
    frames(1);
    // Only the start of the error is passed, yet the result must equal the real status, so the
    // friendly text doesn't depend on the detail after the colon.
    const std::string failure = cloud::friendly_network_error("Could not connect:");
    EXPECT_EQ(cloud.status, failure);
    EXPECT_TRUE(shows(failure));
    click("Create an account");
    frames(1);
    EXPECT_FALSE(shows(failure)) << "the sign-in's failure is not the new form's";
}

TEST_F(Forms, EnterInTheUsernameFieldWithBothFilledSends) {
    // Set before the name is typed, so Enter finds both fields filled and sends instead of moving
    // on.
    cloud.password = "pw";
    fill("Username", "ada");
    api.reply_next({401, {}, R"({"error":"no"})"});
    press(ImGuiKey_Enter);
    ASSERT_TRUE(settle_screen());
    // Exactly one request: a refused sign-in is not followed by a refresh.
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(request_line(api.requests()[0]), R"(POST /api/v1/auth/login {"username":"ada","password":"pw"})");
}

TEST_F(Forms, CreateAccountNeedsMonthYearAndTheTickThenSendsTheTermsVersion) {
    click("Create an account");
    EXPECT_TRUE(cloud.create_mode);
    EXPECT_TRUE(shows("Lowercase letters, digits and hyphens. It's also your namespace (@name) for submitting."));
    EXPECT_TRUE(shows("Under 13? A parent sets up your account."));
    EXPECT_EQ(text_kind, ui::gui::kPlainTextKind) << "the username field took the keyboard";
    type("kid-1");
    EXPECT_EQ(cloud.username, "kid-1");
    fill("Password", "long password");
    // The month, the year and the tick are added one at a time, and the button must stay closed
    // until the last, so each is shown to be needed.
    EXPECT_FALSE(node("Create account").enabled);

    click("Month");
    click("March");
    EXPECT_EQ(cloud.birth_month, 3u);
    EXPECT_TRUE(shows("March")) << "the button shows the month";
    EXPECT_FALSE(node("Create account").enabled);
    click("Year");
    // Taken at run time so that the test doesn't depend on the year it is run in.
    const std::string year = std::to_string(cloud::endpoints::current_year());
    ASSERT_EQ(selected_entry(), "") << "no year chosen yet";
    click(year);
    EXPECT_EQ(cloud.birth_year, std::stoi(year));
    EXPECT_FALSE(node("Create account").enabled);
    click("I agree to the");
    EXPECT_TRUE(cloud.terms_agreed);
    EXPECT_TRUE(node("I agree to the").checked == true);
    ASSERT_TRUE(node("Create account").enabled);

    api.reply_next({200, {}, kSessionJson});
    queue_refresh(api);
    click("Create account");
    ASSERT_TRUE(settle_screen());
    ASSERT_FALSE(api.requests().empty());
    // The year goes out as a bare JSON number and March as 3, while the terms version is a string.
    EXPECT_EQ(request_line(api.requests()[0]), R"(POST /api/v1/auth/register {"username":"kid-1","password":"long password","birth_year":)" +
                                                   year + R"(,"birth_month":3,"terms":"2026-11-24"})");
}

TEST_F(Forms, SwitchingFormsEmptiesThePasswordKeepsTheRestAndFocusesTheUsername) {
    cloud.username = "ada";
    cloud.password = "secret";
    cloud.birth_month = 4;
    frames(1);
    click("Create an account");
    EXPECT_EQ(cloud.password, "");
    EXPECT_EQ(cloud.username, "ada");
    EXPECT_EQ(text_kind, ui::gui::kPlainTextKind);
    type("x");
    // Only the ending is compared: what matters is that the key reached this field, not whether it
    // replaced the old text.
    EXPECT_THAT(cloud.username, testing::EndsWith("x")) << "the keyboard is in the username field";
    // Filled again so that the way back to the sign-in form is also shown to empty it.
    cloud.password = "again";
    // In the create-account form this label switches forms; the empty request list at the end
    // confirms that it sent nothing.
    click("Sign in");
    EXPECT_FALSE(cloud.create_mode);
    EXPECT_EQ(cloud.password, "");
    EXPECT_EQ(cloud.birth_month, 4u);
    EXPECT_EQ(text_kind, ui::gui::kPlainTextKind);
    type("y");
    EXPECT_THAT(cloud.username, testing::EndsWith("y"));
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(Forms, TheTermsLinksOpenTheServersPagesOrBarePathsForABadAddress) {
    cloud.create_mode = true;
    // The trailing slash must not be doubled when the page path is added.
    cloud.server = api.url() + "/";
    frames(2);
    click("Terms");
    click("Community Guidelines");
    // An address that can't be parsed gives no base to build on, so the links fall back to
    // "/terms" and "/guidelines".
    cloud.server = "not a server";
    frames(1);
    click("Terms");
    click("Community Guidelines");
    EXPECT_THAT(links.urls, testing::ElementsAre(api.url() + "/terms", api.url() + "/guidelines", "/terms", "/guidelines"));
}

TEST_F(Forms, PasswordFieldsReportTheMaskedKindAndOthersThePlainOne) {
    for (bool create : {false, true}) {
        cloud.create_mode = create;
        frames(1);
        fill("Username", "a");
        EXPECT_EQ(text_kind, ui::gui::kPlainTextKind) << create;
        fill("Password", "b");
        EXPECT_EQ(text_kind, ui::gui::kMaskedTextKind) << create;
        // Leaves the password field before the other form is drawn, so the next round starts
        // without a field being edited.
        press(ImGuiKey_Escape);
        frames(1);
    }
}

TEST_F(Forms, AFocusedFieldScrollsIntoViewWhenTheScreenHeightChanges) {
    cloud.create_mode = true;
    frames(1);
    fill("Password", "b");
    // The top edge at full height, to compare with after the screen shrinks, as it does when an
    // on-screen keyboard opens.
    const float top = (*field("Password")->bounds)[1];
    height = 120;
    // ImGui applies a scroll request when the window next begins, so one frame would not be enough
    // to see the field move.
    frames(2);
    ASSERT_TRUE(field("Password"));
    const auto b = *field("Password")->bounds;
    EXPECT_LT(b[1], top) << "scrolled up";
    // Being higher than before isn't enough: both edges have to lie within the 120 that are left,
    // or the field would be cut off.
    EXPECT_GE(b[1], 0);
    EXPECT_LE(b[3], height);
}
