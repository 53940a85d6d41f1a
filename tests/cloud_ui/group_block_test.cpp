// One group's box in headless frames against the recording server: which rows and buttons
// each viewer gets, what every button sends, the per-group invite field, and groups of any
// shape from the server.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/group_block.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "protocol/json.h"

namespace {

// A fixed moment handed to the block as the current time, so what it draws does not depend on the
// clock of the machine.
constexpr std::int64_t kBlockNow = 1'700'000'000;

protocol::Account acc(std::string id, std::string name) { return {std::move(id), std::move(name)}; }

// The id "a1" is the one SetUp passes as the viewer's, so ada's entry is "you" in every group
// here. Leader lists hold these ids, while the requests carry the usernames.
const protocol::Account kAda = acc("a1", "ada"), kBob = acc("b2", "bob"), kCy = acc("c3", "cy"), kZed = acc("z9", "zed"),
                        kKid = acc("k5", "kid");

// The owner is not added to the members, so a test that wants the owner's row passes that account
// in both places. The fixed id "g1" is the one expected in the request paths.
protocol::GroupView group_of(protocol::Account owner, std::vector<protocol::Account> members,
                             std::vector<std::string> leaders = {}) {
    protocol::GroupView group;
    group.id = "g1";
    group.name = "Class";
    group.owner = std::move(owner);
    group.members = std::move(members);
    group.leaders = std::move(leaders);
    return group;
}

// The signed-in viewer is always ada ("a1").
class GroupBlock : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        // busy() is asked again at each draw, so a job set or cleared between frames takes effect
        // at the next one.
        screen = [&] { cloud::ui::group_block(cloud, group, "a1", cloud.busy(), kBlockNow); };
    }
    void show(protocol::GroupView shown) {
        group = std::move(shown);
        frames(3);
    }
    // The labels from the first one that is `from` up to, not including, the first one that
    // is `to` after it.
    std::vector<std::string> labels_between(std::string_view from, std::string_view to) const {
        const std::vector<std::string> all = labels();
        auto begin = std::ranges::find(all, from);
        // The search starts one past `from`, so equal texts for both ends still work, and the
        // check for end() keeps it from stepping beyond the vector. A missing `from` gives an
        // empty list; a missing `to` gives everything up to the last label.
        auto end = begin == all.end() ? all.end() : std::find(begin + 1, all.end(), to);
        return {begin, end};
    }
    // The one request a click sent, as "path body".
    std::string sent_after(const std::function<void()>& act) {
        // Counting first makes `seen[before]` the first request this action caused, whatever
        // earlier actions sent and whatever follows it.
        const std::size_t before = api.requests().size();
        // The answer is queued before the click, so it is ready when the job reaches the server.
        api.reply({200, {}, "[]"});
        act();
        EXPECT_TRUE(settle_screen());
        const std::vector<SeenRequest> seen = api.requests();
        if (seen.size() <= before) return "nothing sent";
        return seen[before].path + " " + seen[before].body;
    }

    protocol::GroupView group;
};

// Bob is in the leaders, so his row offers "Make member"; cy and ada are not and get "Make
// leader". Being the owner puts no "(Leader)" mark on ada.
TEST_F(GroupBlock, TheOwnerSwitchesRolesOfEveryoneAndLeavesItsOwnEntry) {
    show(group_of(kAda, {kAda, kBob, kCy}, {"b2"}));
    EXPECT_EQ(labels_between("Class", "Invite codes"),
              (std::vector<std::string>{"Class", "by @ada", "@ada", "Make leader", "Leave", "@bob (Leader)", "Make member",
                                        "Remove @bob", "@cy", "Make leader", "Remove @cy", "Invite"}));
}

TEST_F(GroupBlock, WithoutLeadersNobodyButTheOwnerManages) {
    // The text has no "leaders" key at all, so this also checks that a group without it still
    // parses.
    const auto parsed = protocol::from_json<protocol::GroupView>(
        R"({"id":"g1","name":"Class","owner":{"id":"z9","username":"zed"},)"
        R"("members":[{"id":"z9","username":"zed"},{"id":"a1","username":"ada"},{"id":"c3","username":"cy"}],)"
        R"("invited":[{"id":"p7","username":"pia"}],"waiting_on_me":[]})");
    ASSERT_TRUE(parsed) << parsed.error();
    show(*parsed);
    // "\x01" is no label on the page, so the list runs to the last one and any extra row or button
    // fails the comparison.
    EXPECT_EQ(labels_between("Class", "\x01"), (std::vector<std::string>{"Class", "by @zed", "@zed", "@ada", "Leave", "@cy"}))
        << "no leader marks, no removal but leaving, no invited line, invite field or codes";
    EXPECT_EQ(field("Username to invite"), nullptr);
}

// Ada's own leadership gives her "Remove @cy", but nothing against bob, a leader too, or zed, the
// owner. No role switches appear, as those are the owner's.
TEST_F(GroupBlock, ALeaderRemovesPlainMembersOnly) {
    show(group_of(kZed, {kZed, kAda, kBob, kCy}, {"a1", "b2"}));
    EXPECT_EQ(labels_between("@zed", "Invite"),
              (std::vector<std::string>{"@zed", "@ada (Leader)", "Leave", "@bob (Leader)", "@cy", "Remove @cy"}));
}

TEST_F(GroupBlock, AGuardianWhoIsAPlainMemberRemovesOnlyItsChildren) {
    // The family is what links the kid to the viewer; cy is a plain member like the kid and gets
    // no button.
    cloud.family.emplace_back().account = kKid;
    show(group_of(kZed, {kZed, kAda, kKid, kCy}));
    EXPECT_EQ(labels_between("@zed", "\x01"),
              (std::vector<std::string>{"@zed", "@ada", "Leave", "@kid", "Remove @kid", "@cy"}));
}

TEST_F(GroupBlock, InvitationsWaitingOnThisAccountNameYouOrTheChild) {
    cloud.family.emplace_back().account = kKid;
    protocol::GroupView shown = group_of(kZed, {kZed});
    // One invitation for the viewer and one for the child. Ada is not among the members, so the
    // first pair of buttons answers for her and the second for the kid.
    shown.waiting_on_me = {kAda, kKid};
    show(shown);
    EXPECT_EQ(labels_between("you invited to join", "\x01"),
              (std::vector<std::string>{"you invited to join", "Accept", "Decline", "@kid invited to join", "Accept",
                                        "Decline"}));
}

TEST_F(GroupBlock, ManagersSeeWhoIsInvitedTheInviteFieldAndTheCodes) {
    protocol::GroupView shown = group_of(kAda, {kAda});
    shown.invited = {acc("p7", "pia"), acc("q8", "quin")};
    show(shown);
    const std::vector<std::string> all = labels();
    EXPECT_NE(std::ranges::find(all, "Invited: @pia  @quin"), all.end());
    EXPECT_NE(field("Username to invite"), nullptr);
    EXPECT_TRUE(shows("Invite codes"));
    EXPECT_TRUE(shows("New code"));
}

TEST_F(GroupBlock, EachButtonSendsItsRequest) {
    protocol::GroupView shown = group_of(kAda, {kAda, kBob, kCy}, {"b2"});
    shown.waiting_on_me = {kKid};
    show(shown);
    // `nth` counts equal labels from 0 in drawing order. "Make leader" stands on ada's row and on
    // cy's, so 1 is cy.
    struct Case {
        const char* button;
        std::size_t nth;
        const char* sent;
    };
    const std::vector<Case> cases = {
        {"Make leader", 1, R"(/api/v1/groups/g1/role {"username":"cy","role":"leader"})"},
        {"Make member", 0, R"(/api/v1/groups/g1/role {"username":"bob","role":"member"})"},
        {"Remove @cy", 0, R"(/api/v1/groups/g1/remove {"username":"cy","accept":false})"},
        {"Leave", 0, R"(/api/v1/groups/g1/remove {"username":"ada","accept":false})"},
        {"Accept", 0, R"(/api/v1/groups/g1/answer {"username":"kid","accept":true})"},
        {"Decline", 0, R"(/api/v1/groups/g1/answer {"username":"kid","accept":false})"},
    };
    // The block draws the fixture's own `group`, which no answer changes, so the buttons of the
    // later cases are still there after a removal or a "Leave".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(sent_after([&] { click_nth(c.button, c.nth); }), c.sent);
    }
}

TEST_F(GroupBlock, InviteSendsTheTrimmedNameAndEmptiesOnlyThisGroupsField) {
    // Text for another group's id, to show that the fields are kept apart by id and that an invite
    // clears just its own.
    cloud.invite_user_texts["g2"] = "kept";
    show(group_of(kAda, {kAda}));
    EXPECT_TRUE(cloud.invite_user_texts.contains("g1")) << "made when first drawn";
    type_into("Username to invite", "   ");
    EXPECT_FALSE(node("Invite").enabled);
    type("newbie  ");
    // The stored text keeps its spaces, three before the name and two after; trimming happens only
    // for the button's state and for the request.
    EXPECT_EQ(cloud.invite_user_texts["g1"], "   newbie  ");
    EXPECT_TRUE(node("Invite").enabled);
    EXPECT_EQ(sent_after([&] { click("Invite"); }), R"(/api/v1/groups/g1/invite {"username":"newbie","accept":false})");
    EXPECT_EQ(cloud.invite_user_texts["g2"], "kept");
    EXPECT_EQ(cloud.invite_user_texts["g1"], "") << "empty once drawn again";
}

TEST_F(GroupBlock, EveryButtonWaitsWhileBusy) {
    protocol::GroupView shown = group_of(kAda, {kAda, kBob}, {"b2"});
    shown.waiting_on_me = {kAda};
    shown.invites.push_back({"i1", "abcd2345", protocol::GroupRole::Member, {}, 0, {}, 0});
    // A typed name takes away the other reason for "Invite" to be disabled, leaving the running
    // job as the cause.
    cloud.invite_user_texts["g1"] = "pia";
    set_job_in_flight(cloud, false);
    show(shown);
    int buttons = 0;
    // Walks the whole tree, so a button added later is covered too. Nodes with an expanded state
    // are left out of the count.
    for (const auto& [id, n] : tree->nodes)
        if (n.role == ui::gui::Role::Button && n.label && !n.expanded) {
            ++buttons;
            EXPECT_FALSE(n.enabled) << *n.label;
        }
    EXPECT_EQ(buttons, 12) << "2 x (role, removal), Accept, Decline, Invite, QR, Copy link, Roll, Revoke, New code";
    set_job_in_flight(cloud, std::nullopt);
}

// A raw "/" would split the id into two path segments and a raw "?" would turn the rest into a
// query, so they have to arrive as %2F and %3F.
TEST_F(GroupBlock, IdsGoIntoThePathAsOneEscapedSegment) {
    protocol::GroupView shown = group_of(kAda, {kAda, kBob});
    shown.id = "g/1?x";
    show(shown);
    EXPECT_EQ(sent_after([&] { click("Remove @bob"); }),
              R"(/api/v1/groups/g%2F1%3Fx/remove {"username":"bob","accept":false})");
}

TEST_F(GroupBlock, GroupsOfAnyShapeAreDrawn) {
    protocol::GroupView shown = group_of(acc("", ""), {});
    // "##" starts a hidden id in ImGui, "%s" is a printf directive and "{}" an fmt one; the name
    // has to be drawn as plain text to come out unchanged.
    shown.name = "##%s \xF0\x9F\x8E\xB2 {}";
    // The 3000 members share seven ids, m0 to m6, under different names. The doubled braces are
    // fmt's escape, so the first is called "name{}0".
    for (int i = 0; i < 3000; ++i) shown.members.push_back(acc(fmt::format("m{}", i % 7), fmt::format("name{{}}{}", i)));
    shown.members.push_back(kAda);
    shown.members.push_back(kAda);
    shown.leaders = {"a1", "a1", ""};
    shown.invited = shown.members;
    shown.waiting_on_me = {acc("", "%n"), kAda};
    // Numbers at the edges: 4'000'000'000 does not fit a signed 32-bit integer, and subtracting
    // INT64_MIN from the current time would overflow.
    shown.invites.push_back({"", "", protocol::GroupRole::Leader, 0, 4'000'000'000u, INT64_MIN, 0});
    show(shown);
    EXPECT_TRUE(shows("##%s \xF0\x9F\x8E\xB2 {}"));
    EXPECT_TRUE(shows("@%n invited to join"));
    EXPECT_TRUE(shows("@ada (Leader)"));
    // The owner's id and one leader's id are both empty. Two empty ids must not make the viewer,
    // "a1", count as the owner, who alone gets the role buttons.
    EXPECT_FALSE(shows("Make member")) << "an empty owner id is no account's";
}

}  // namespace
