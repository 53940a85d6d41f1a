// The Friends and Blocked pages of the Account window with their rows, in headless frames
// against the recording server: what each shows, what each button sends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

namespace {

namespace tab = cloud::ui::account_tab;

// The id differs from the name ("bo" gets "id-bo"), so a request that carried the id in place of
// the username would not match the expected body.
protocol::Account account(const std::string& name) { return {"id-" + name, name}; }

// The tests write straight into `cloud`, draw with show() or frame(), click, and compare the first
// request the server recorded. `screen` captures by reference, so a changed list appears at the
// next drawn frame.
class SocialPages : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        // Gives the status its default values, which lets a test write `account_status->limited`;
        // doing that on an empty optional would be undefined.
        cloud.account_status.emplace();
        screen = [&] { cloud::ui::account_screen(cloud, saves); };
    }
    void show(std::uint8_t page) {
        cloud.account_tab = page;
        frames(2);
    }
    // The first request the clicks sent, as "METHOD path body"; the refresh after it is left
    // to fail on the server's empty answers.
    std::string sent() {
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_TRUE(settle_screen());
        const std::vector<SeenRequest> seen = api.requests();
        // "nothing" turns a missing request into a readable mismatch; front() on an empty vector
        // would be undefined.
        return seen.empty() ? std::string("nothing") : request_line(seen.front());
    }
    bool nothing_sent() {
        // Settling comes first so that a job the click may have started has time to reach the
        // server; an empty list read too early would prove nothing.
        settle_screen();
        return api.requests().empty();
    }
    bool enabled(std::string_view label) const { return node(label).enabled; }
};

// The whole label list is compared, so an extra, missing or misplaced row fails. The kid has no
// friends and gets "none yet"; the teen has one and gets "@cy" with its own "Remove".
TEST_F(SocialPages, FriendsPageShowsEachListInItsOrder) {
    cloud.friends.friends = {account("bo")};
    cloud.friends.children = {{account("kid"), {}}, {account("teen"), {account("cy")}}};
    // The inner braces are one request, the asking account first: dee asks, kid is asked. The same
    // order in `waiting_on_others` gives "@ada → @eve", a line with no buttons.
    cloud.friends.waiting_on_me = {{account("dee"), account("kid")}};
    cloud.friends.waiting_on_others = {{account("ada"), account("eve")}};
    show(tab::kFriends);
    const std::vector<std::string> expected = {
        "Friends", "@bo", "Remove", "@kid's friends:", "none yet", "@teen's friends:", "@cy", "Remove",
        "@dee asks to be friends with @kid", "Approve", "Decline", "@ada \u2192 @eve: waiting for an answer",
        "Ask", "Just a username: no messages. They (or their guardian) approve."};
    EXPECT_EQ(labels(), expected);
}

TEST_F(SocialPages, LimitedAccountSeesOnlyNamesAndItsHint) {
    cloud.account_status->limited = true;
    show(tab::kFriends);
    const std::vector<std::string> none = {
        "Friends", "none yet", "Your guardian adds friends for you. You play online only with family and friends."};
    EXPECT_EQ(labels(), none);
    cloud.friends.friends = {account("bo"), account("cy")};
    // A request is put in the list so that the missing "Approve" below comes from the limit and
    // not from having nothing to answer.
    cloud.friends.waiting_on_me = {{account("dee"), account("ada")}};
    frame();
    EXPECT_TRUE(shows("@bo  @cy"));
    EXPECT_FALSE(shows("Remove"));
    EXPECT_FALSE(shows("Approve"));
    EXPECT_FALSE(shows("Ask"));
}

// With an empty family there is no "for me" choice to draw, and the request carries a null
// `for_child`. The "@" is sent as typed, unlike on the Blocked page, which strips it.
TEST_F(SocialPages, AskSendsTheTrimmedNameAsTypedForMeWithoutAFamily) {
    show(tab::kFriends);
    EXPECT_FALSE(shows("for me"));
    type_into("Friend's username", "   ");
    EXPECT_FALSE(enabled("Ask"));
    // Typing adds to what the field holds: three spaces, then "  @bo ", which trims to "@bo" and
    // enables the button.
    type("  @bo ");
    ASSERT_TRUE(enabled("Ask"));
    click("Ask");
    // Read before sent() settles the job, so the field is emptied by the press and not by the
    // server's answer.
    EXPECT_EQ(cloud.friend_input, "");
    EXPECT_EQ(sent(), R"(POST /api/v1/friends {"username":"@bo","for_child":null})");
}

TEST_F(SocialPages, AskForAChildKeepsTheChoiceForTheNextRequest) {
    protocol::FamilyMember kid;
    kid.account = account("kid");
    // One child in the family is enough to bring up the choice of whom the request is for, which
    // starts at "for me".
    cloud.family = {kid};
    show(tab::kFriends);
    click("for me");
    EXPECT_EQ(entries(), (std::vector<std::string>{"for me", "for @kid"}));
    click("for @kid");
    type_into("Friend's username", "bo");
    click("Ask");
    EXPECT_EQ(sent(), R"(POST /api/v1/friends {"username":"bo","for_child":"kid"})");
    EXPECT_EQ(cloud.friend_input, "");
    EXPECT_TRUE(shows("for @kid"));
    // The choice is stored as the child's username, not as the id "id-kid". It outlives the
    // request while the typed name does not.
    EXPECT_EQ(cloud.friend_for, "kid");
}

TEST_F(SocialPages, RemoveAndAnswerSendTheListedNames) {
    struct Case {
        const char* what;
        // The brace lists below follow the view's member order: `friends` first, `waiting_on_me`
        // second, `children` fourth. Reordering those members would put the test accounts into
        // other lists.
        protocol::FriendsView view;
        const char* button;
        const char* request;
    };
    const std::vector<Case> cases = {
        {"own friend", {{account("bo")}, {}, {}, {}}, "Remove",
         R"(POST /api/v1/friends/remove {"username":"bo","for_child":null})"},
        {"a child's friend", {{}, {}, {}, {{account("kid"), {account("cy")}}}}, "Remove",
         R"(POST /api/v1/friends/remove {"username":"cy","for_child":"kid"})"},
        {"approve", {{}, {{account("dee"), account("kid")}}, {}, {}}, "Approve",
         R"(POST /api/v1/friends/answer {"requester":"dee","target":"kid","accept":true})"},
        {"decline", {{}, {{account("dee"), account("kid")}}, {}, {}}, "Decline",
         R"(POST /api/v1/friends/answer {"requester":"dee","target":"kid","accept":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case makes front() this case's request; on a shared one it would
        // stay the first case's. It is destroyed at the end of the pass, so the job has to settle
        // before that.
        ApiServer server;
        cloud.server = server.url();
        cloud.friends = c.view;
        show(tab::kFriends);
        click(c.button);
        ASSERT_TRUE(settle_screen());
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(request_line(server.requests().front()), c.request);
    }
}

TEST_F(SocialPages, EveryButtonIsDisabledWhileBusy) {
    protocol::FamilyMember kid;
    kid.account = account("kid");
    cloud.family = {kid};
    cloud.friends = {{account("bo")}, {{account("dee"), account("ada")}}, {}, {{account("kid"), {account("cy")}}}};
    // Both fields hold a name, here and in `block_input`, because an empty field would disable
    // "Ask" and "Block" even without a job.
    cloud.friend_input = "eve";
    cloud.blocked = {account("bully")};
    cloud.block_input = "troll";
    // False stands for a foreground job, which makes the screen busy; true, further down, for a
    // background one, which does not.
    set_job_in_flight(cloud, false);
    show(tab::kFriends);
    for (const ui::gui::AccessNode* n : access_lookup::nodes_labelled(tree, "Remove")) EXPECT_FALSE(n->enabled);
    // One "Remove" for bo and one for the child's friend cy. Without the count, the loop above
    // would also pass if it found no buttons at all.
    EXPECT_EQ(access_lookup::nodes_labelled(tree, "Remove").size(), 2u);
    for (const char* label : {"Approve", "Decline", "Ask"}) EXPECT_FALSE(enabled(label)) << label;
    show(tab::kBlocked);
    EXPECT_FALSE(enabled("Unblock"));
    EXPECT_FALSE(enabled("Block"));
    // A background job leaves them usable.
    set_job_in_flight(cloud, true);
    frame();
    EXPECT_TRUE(enabled("Unblock"));
    EXPECT_TRUE(enabled("Block"));
}

// The name is trimmed and then loses its leading "@" signs: " @@" comes to nothing and keeps the
// button disabled, while " @@ana " gives "ana".
TEST_F(SocialPages, BlockSendsTheNameWithoutLeadingAtSigns) {
    api.route("POST", "/api/v1/blocks", {{200, {}, "[]"}});
    show(tab::kBlocked);
    type_into("Username to block", " @@");
    EXPECT_FALSE(enabled("Block"));
    type("ana ");
    ASSERT_TRUE(enabled("Block"));
    click("Block");
    EXPECT_EQ(cloud.block_input, "");
    // The job's answer, read off its channel: applying it shows the notice, and the refresh
    // it starts puts "Working…" over it in the same frame.
    ASSERT_TRUE(cloud.job);
    std::optional<cloud::CloudEvent> answer;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 2 milliseconds until the message arrives or 20 seconds have passed, so a job
    // that never answers fails the assertion below and does not hang the run.
    while (!answer && std::chrono::steady_clock::now() < give_up) {
        auto received = cloud.job->try_receive();
        if (received.state == cloud::JobReceiver::State::Arrived) answer = std::move(*received.message);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(answer);
    // get_if gives null when the event holds another kind of value, hence the assertion before the
    // text is read.
    const auto* notice = std::get_if<cloud::CloudEvent::Notice>(&answer->value);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "Blocked @ana");
    // The test has already taken the job's message, so the job is dropped before sent() draws and
    // settles the screen again.
    cloud.job.reset();
    EXPECT_EQ(sent(), R"(POST /api/v1/blocks {"username":"ana"})");
}

// The trailing space has to survive, because a trimmed name would no longer be the listed one.
// Both rows have an "Unblock" button, and the click lands on the first.
TEST_F(SocialPages, UnblockSendsTheNameAsListed) {
    cloud.blocked = {account("Odd Name "), account("cy")};
    show(tab::kBlocked);
    click("Unblock");
    EXPECT_EQ(sent(), R"(POST /api/v1/blocks/remove {"username":"Odd Name "})");
}

TEST_F(SocialPages, SignedOutBlockEmptiesTheFieldAndSendsNothing) {
    // Signing out here keeps the page and its form on screen, so the press still runs and clears
    // the field.
    cloud.account.reset();
    show(tab::kBlocked);
    type_into("Username to block", "bo");
    click("Block");
    EXPECT_EQ(cloud.block_input, "");
    EXPECT_TRUE(nothing_sent());
}

TEST_F(SocialPages, AnEmptyBlockListShowsTheHintAndTheForm) {
    show(tab::kBlocked);
    const std::vector<std::string> expected = {
        "Blocked", "Players you've blocked: no shared rooms, and their friend requests don't reach you.",
        "Block"};
    EXPECT_EQ(labels(), expected);
    // The text field is looked up on its own because its name is not among the labels compared
    // above.
    EXPECT_TRUE(field("Username to block"));
}

TEST_F(SocialPages, OddServerListsAreShownWhole) {
    // Repeated entries, empty names and many of them: every row drawn, nothing lost.
    protocol::FriendsView view;
    // Even numbers give an empty name and odd ones "same", 1000 rows each with just two distinct
    // ids. Rows that took their identity from the account would collide here.
    for (int i = 0; i < 2000; ++i) view.friends.push_back(account(i % 2 ? "same" : ""));
    view.children = {{account(""), {}}, {account("kid"), {account("kid"), account("kid")}}};
    view.waiting_on_me = {{account("a"), account("b")}, {account("a"), account("b")}};
    cloud.friends = view;
    cloud.blocked = {account("x"), account("x"), account("")};
    show(tab::kFriends);
    EXPECT_TRUE(shows("@same"));
    EXPECT_TRUE(shows("@"));
    // With the long friends list gone, the sections after it are checked: two identical requests
    // keep two "Approve" buttons, and a friend listed twice keeps both rows.
    cloud.friends.friends.clear();
    frame();
    EXPECT_EQ(access_lookup::nodes_labelled(tree, "Approve").size(), 2u);
    EXPECT_TRUE(shows("@'s friends:"));
    EXPECT_EQ(access_lookup::nodes_labelled(tree, "@kid").size(), 2u);
    show(tab::kBlocked);
    EXPECT_EQ(access_lookup::nodes_labelled(tree, "Unblock").size(), 3u);
}

}  // namespace
