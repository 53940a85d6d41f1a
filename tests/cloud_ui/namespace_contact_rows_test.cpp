// The Account page's namespaces, claim row, publisher contact and namespace contacts, in
// headless frames against the recording server: the claim rule and its hints, the contacts'
// load, and the bodies of each save.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

namespace {

constexpr const char* kRuleText = "Lowercase letters, digits and single hyphens (not at either end).";
constexpr const char* kReservedText = "That name is reserved for Morvic.";
constexpr const char* kPlainHint = "Lowercase letters, digits and single hyphens.";

// Draws the Account page with canned answers by route, because the page starts the contacts' load
// by itself. `open_loaded` gets that load out of the way and marks the place in the log; after it,
// `sent` gives only what the test caused. Tests about the first load skip `open_loaded`, so the
// mark stays 0 and the load is counted.
class AccountPage : public CloudScreenTest {
protected:
    void SetUp() override {
        width = 760;  // the contact forms' fields are of fixed widths
        cloud = signed_in();
        cloud.account_status.emplace();
        cloud.account_tab = cloud::ui::account_tab::kAccount;
        // "null" means no publisher contact is stored, and the empty object that no namespace has
        // one.
        api.route("GET", "/api/v1/contacts/publisher", {{200, {}, "null"}});
        api.route("GET", "/api/v1/contacts/namespace", {{200, {}, "{}"}});
        screen = [&] { cloud::ui::account_screen(cloud, saves); };
    }
    // The page drawn with the contacts loaded and nothing recorded yet.
    void open_loaded() {
        // The first frame starts the contacts' load; settling waits for its two requests, which
        // are then left out through `seen_before`.
        frame();
        ASSERT_TRUE(settle_screen());
        seen_before = api.requests().size();
        // The answer differs from anything the tests send, so a field reading "S" must come from
        // the server's reply and not from what was typed.
        api.route("POST", "/api/v1/contacts/namespace", {{200, {}, R"({"name":"S","email":"s@x"})"}});
        frame();
    }
    const ui::gui::AccessNode& button(std::string_view label) const {
        // A reference has to be returned even after a failure, so the empty node is static and
        // outlives the call.
        static const ui::gui::AccessNode none;
        for (const ui::gui::AccessNode* n : access_lookup::nodes_labelled(tree, label))
            if (n->role == ui::gui::Role::Button) return *n;
        ADD_FAILURE() << "no button " << label;
        return none;
    }
    // The nth "Save" of the page: 0 the publisher's, 1 the first namespace's.
    void click_save(std::size_t nth) {
        // Several forms have a "Save", so the press goes to a point inside the n-th one drawn. The
        // publisher's comes first, then one for each namespace form.
        const auto saves_drawn = access_lookup::nodes_labelled(tree, "Save");
        ASSERT_GT(saves_drawn.size(), nth);
        const auto at = access_lookup::point_in(saves_drawn[nth]);
        ASSERT_TRUE(at);
        click_at(at->first, at->second);
    }
    // Waits for running jobs, then lists the requests after the mark. It does not move the mark,
    // so a second call repeats the earlier lines.
    std::vector<std::string> sent() {
        EXPECT_TRUE(settle_screen());
        std::vector<std::string> lines;
        const std::vector<SeenRequest> seen = api.requests();
        for (std::size_t i = seen_before; i < seen.size(); ++i) lines.push_back(request_line(seen[i]));
        return lines;
    }
    std::size_t seen_before = 0;  // requests of the contacts' first load
};

TEST_F(AccountPage, ClaimTakesOnlyAllowedNamesAndTheHintSaysWhy) {
    struct Case {
        std::string name;
        bool moderator;
        bool claimable;
        const char* hint;
    };
    // Blanks around a name are cut before it is judged, and 32 characters is the longest allowed.
    // A moderator may claim "morvic" itself but neither "support" nor a longer name such as
    // "morvic-studio". An empty name cannot be claimed, yet shows the plain hint and not an error.
    const std::vector<Case> cases = {
        {"", false, false, kPlainHint},
        {" my-studio ", false, true, kPlainHint},
        {"-studio", false, false, kRuleText},
        {"studio-", false, false, kRuleText},
        {"my--studio", false, false, kRuleText},
        {"Studio", false, false, kRuleText},
        {std::string(32, 'a'), false, true, kPlainHint},
        {std::string(33, 'a'), false, false, kRuleText},
        {"admin", false, false, kReservedText},
        {"support", true, false, kReservedText},
        {"morvic", false, false, kReservedText},
        {"morvic", true, true, kPlainHint},
        {"morvic-studio", true, false, kReservedText},
    };
    open_loaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.moderator ? " (moderator)" : ""));
        cloud.account_status->moderator = c.moderator;
        cloud.namespace_input = c.name;
        frame();
        EXPECT_EQ(button("Claim").enabled, c.claimable);
        EXPECT_TRUE(shows(c.hint));
        for (const char* other : {kPlainHint, kRuleText, kReservedText}) {
            // Compares pointers, which works because each case's hint is one of these same three
            // constants. Exactly one hint may be on screen.
            if (other != c.hint) {
                EXPECT_FALSE(shows(other)) << other;
            }
        }
    }
    // Busy disables the button alone; the name is valid, so the hint stays the plain one.
    set_job_in_flight(cloud, false);
    cloud.namespace_input = "studio";
    frame();
    EXPECT_FALSE(button("Claim").enabled);
    EXPECT_TRUE(shows(kPlainHint));
}

TEST_F(AccountPage, EnterClaimsAValidNameAndTheAnswerReplacesTheList) {
    open_loaded();
    api.route("POST", "/api/v1/namespaces", {{200, {}, R"(["ada","studio"])"}});
    EXPECT_TRUE(shows("@ada"));  // no namespaces yet: the username's own
    type_into("my-studio", "Bad");
    press(ImGuiKey_Enter);
    // Enter on a name that breaks the rule sends nothing and leaves the text there to be
    // corrected.
    EXPECT_EQ(cloud.namespace_input, "Bad");
    EXPECT_TRUE(sent().empty());
    cloud.namespace_input.clear();
    type_into("my-studio", "studio");
    press(ImGuiKey_Enter);
    // The field empties at the press, before the answer is in.
    EXPECT_EQ(cloud.namespace_input, "");
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(POST /api/v1/namespaces {"name":"studio"})"}));
    EXPECT_EQ(cloud.status, "Namespace claimed");
    EXPECT_TRUE(shows("@ada   @studio"));
    EXPECT_TRUE(shows("@studio contact"));
    // The namespace equal to the username gets no contact form of its own, only the claimed one
    // does.
    EXPECT_FALSE(shows("@ada contact"));
}

TEST_F(AccountPage, LimitedAccountSeesContactsButNoNamespaces) {
    cloud.account_status->limited = true;
    cloud.namespaces = {"ada", "studio"};
    open_loaded();
    // The limit hides the list and the claim field, while the contact forms of namespaces already
    // held stay usable.
    EXPECT_FALSE(shows("Namespaces"));
    EXPECT_EQ(field("my-studio"), nullptr);
    EXPECT_TRUE(shows("Publisher contact"));
    EXPECT_TRUE(shows("@studio contact"));
    EXPECT_TRUE(shows("Use my publisher contact"));
}

TEST_F(AccountPage, ContactsLoadOnceInTheBackgroundAndAgainAfterANewSignIn) {
    api.route("GET", "/api/v1/contacts/publisher", {{200, {}, R"({"name":"Ada","email":"a@x"})"}});
    cloud.status = "kept";
    // A foreground job holds the load back; it is put off, not lost, and starts on the first frame
    // after the job ends.
    set_job_in_flight(cloud, false);
    frames(2);
    set_job_in_flight(cloud, std::nullopt);
    EXPECT_TRUE(api.requests().empty());  // waits while a job runs
    frame();
    ASSERT_TRUE(cloud.job);
    EXPECT_TRUE(cloud.job_is_background);
    EXPECT_EQ(cloud.status, "kept");
    const std::vector<std::string> load = {"GET /api/v1/contacts/publisher", "GET /api/v1/contacts/namespace"};
    EXPECT_EQ(sent(), load);
    EXPECT_EQ(cloud.contact_name, "Ada");
    frames(3);
    // Further frames must not ask again; without that, the page would send two requests over and
    // over while it is open.
    EXPECT_EQ(api.requests().size(), 2u);
    cloud.forget_session();  // sign-out
    // The same account signs in again, and the contacts are still loaded afresh: four requests in
    // all.
    cloud.token = "tok";
    cloud.account = protocol::Account{"a1", "ada"};
    frame();
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(AccountPage, PublisherSaveSendsTheTextsAsTyped) {
    open_loaded();
    api.route("POST", "/api/v1/contacts/publisher", {{200, {}, R"({"name":" Ada ","email":"not mail"})"}});
    cloud.contact_name = " Ada ";
    cloud.contact_email = "not mail";
    frame();
    click_save(0);
    const std::vector<std::string> lines = sent();
    ASSERT_FALSE(lines.empty());
    // Unlike a claimed name, the contact's texts are not trimmed, nor is the mail address checked
    // before sending.
    EXPECT_EQ(lines[0], R"(POST /api/v1/contacts/publisher {"name":" Ada ","email":"not mail"})");
}

TEST_F(AccountPage, UsingThePublisherContactSavesWithTheAccountAtOnce) {
    cloud.namespaces = {"ada", "studio"};
    open_loaded();
    EXPECT_FALSE(node("Use my publisher contact").enabled);  // no publisher contact yet
    cloud.contact_name = "Ada";
    // An address of blanks counts as missing: both name and address are needed before the box can
    // be ticked.
    cloud.contact_email = "  ";
    frame();
    EXPECT_FALSE(node("Use my publisher contact").enabled);
    cloud.contact_email = "a@x";
    frame();
    ASSERT_TRUE(node("Use my publisher contact").enabled);
    EXPECT_EQ(node("Use my publisher contact").checked, false);
    click("Use my publisher contact");
    // Ticking the box saves at once and names the account whose contact is reused; the form's own
    // "Save" leaves `account_id` out.
    const std::string reused =
        R"(POST /api/v1/contacts/namespace {"namespace":"studio","account_id":"a1","name":"Ada","email":"a@x"})";
    EXPECT_EQ(sent(), (std::vector<std::string>{reused}));
    // The answer is what the server stored; the box shows whether it still is the publisher's.
    EXPECT_EQ(cloud.namespace_contact_names["studio"], "S");
    frame();
    EXPECT_EQ(node("Use my publisher contact").checked, false);
    // The tick is worked out by comparing the two contacts, not remembered. With "S" stored it was
    // off; once both texts equal the publisher's it is on, and the form's fields are hidden.
    cloud.namespace_contact_names["studio"] = "Ada";
    cloud.namespace_contact_emails["studio"] = "a@x";
    frame();
    EXPECT_EQ(node("Use my publisher contact").checked, true);
    EXPECT_EQ(field("Org or contact name"), nullptr);
    click("Use my publisher contact");
    EXPECT_EQ(cloud.namespace_contact_names["studio"], "");
    EXPECT_EQ(cloud.namespace_contact_emails["studio"], "");
    // Still only the request from ticking: clearing the box empties the two fields locally.
    EXPECT_EQ(sent().size(), 1u);  // switching off saves nothing
}

TEST_F(AccountPage, TheFormsOwnSaveSendsNoAccountAndOnlyItsNamespaceChanges) {
    cloud.namespaces = {"ada", "studio", "team"};
    open_loaded();
    EXPECT_FALSE(shows("@ada contact"));
    // Typed but unsaved text in another namespace's form, which the answer to studio's save must
    // not wipe.
    cloud.namespace_contact_names["team"] = "typed";
    cloud.contact_name = "Ada";
    cloud.contact_email = "a@x";
    type_into("Org or contact name", "Studio Org");
    // Number 0 is the publisher's button, so 1 is studio's, the first namespace with a form.
    click_save(1);
    // The filled publisher contact does not leak in: the empty address goes out as an empty
    // string.
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          R"(POST /api/v1/contacts/namespace {"namespace":"studio","name":"Studio Org","email":""})"}));
    EXPECT_EQ(cloud.namespace_contact_names["studio"], "S");
    EXPECT_EQ(cloud.namespace_contact_emails["studio"], "s@x");
    EXPECT_EQ(cloud.namespace_contact_names["team"], "typed");
}

}  // namespace
