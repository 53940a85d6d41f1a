// Invite codes: the texts of a code's row, its join link, and the rows in headless frames
// against the recording server (what "Copy link", "QR", "Roll", "Revoke" and "New code" do,
// and what a leader who does not own the group may do).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/join_link.h"
#include "cloud/ui/group_block.h"
#include "cloud/ui/invite_codes.h"
#include "cloud_screen_harness.h"

namespace {

// The one clock for these tests: both the expiries and the `now` handed to the texts and the rows
// come from it, so no expected text depends on the real time.
constexpr std::int64_t kCodesNow = 1'700'000'000;

TEST(InviteTexts, TimeLeftRoundsToDaysHoursOrMinutes) {
    struct Case {
        std::optional<std::int64_t> ahead;
        const char* text;
    };
    // Hours and days go to the nearest whole, halves up: 90 minutes is 1.5 hours and reads 2h, 36
    // hours reads 2d. Minutes are cut instead, so 3599 seconds stay 59m. The unit is chosen before
    // rounding, which is why 23 h 40 min reads 24h and not 1d. Anything under a minute, or already
    // past, is held at 1m.
    const std::vector<Case> cases = {
        {59, "1m left"},           {90 * 60, "2h left"},       {23 * 3600 + 40 * 60, "24h left"}, {86400, "1d left"},
        {36 * 3600, "2d left"},    {-3600, "1m left"},         {0, "1m left"},                    {3599, "59m left"},
        {3600, "1h left"},         {std::nullopt, "no expiry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cloud::ui::invite_time_left(c.ahead ? std::optional(kCodesNow + *c.ahead) : std::nullopt, kCodesNow), c.text);
    }
    // The true difference does not fit in 64 bits, so it has to stop at INT64_MAX seconds. Divided
    // by 86400 that is about 106751991167300.65 days, which rounds up to the 301 at the end; the
    // rounding must not overflow either.
    EXPECT_EQ(cloud::ui::invite_time_left(INT64_MAX, INT64_MIN), "106751991167301d left") << "held at the range's end";
    EXPECT_EQ(cloud::ui::invite_time_left(INT64_MIN, INT64_MAX), "1m left");
}

TEST(InviteTexts, CodeRoleAndUses) {
    // The limit (5) stands before the count of uses (2) in the struct, while the text puts the
    // uses first: "2/5".
    protocol::GroupInvite invite{"i1", "abcd-2345", protocol::GroupRole::Leader, 5, 2, {}, 0};
    cloud::ui::InviteTexts texts = cloud::ui::invite_texts(invite, kCodesNow);
    EXPECT_EQ(texts.code, "ABCD-2345");
    EXPECT_EQ(texts.role, "Leader");
    EXPECT_EQ(texts.uses, "2/5");
    invite.max_uses.reset();
    invite.role = protocol::GroupRole::Member;
    texts = cloud::ui::invite_texts(invite, kCodesNow);
    EXPECT_EQ(texts.uses, "2/\u221e");
    EXPECT_EQ(texts.role, "Member");
}

TEST(InviteTexts, TheLinkNamesTheServerUnlessItIsTheBuiltInOne) {
    EXPECT_EQ(cloud::ui::join_link(cloud::default_server_url(), "ABCD-2345"), "morvic://join/ABCD-2345");
    const std::string other = "http://127.0.0.1:8080/api?x=1&y";
    const std::string link = cloud::ui::join_link(other, "ABCD-2345");
    // The whole address becomes one query value, so its own "?", "=" and "&" must be encoded; a
    // bare "&y" would end the value early. Dots are encoded as well.
    EXPECT_EQ(link, "morvic://join/ABCD-2345?server=http%3A%2F%2F127%2E0%2E0%2E1%3A8080%2Fapi%3Fx%3D1%26y");
    // Reading back drops the hyphen from the code but restores the address exactly, "&y" included.
    EXPECT_EQ(cloud::parse_join_link(link), (cloud::JoinLink{"ABCD2345", other})) << "the link reads back";
}

// The tests look from account "a1": pass it as `owner` for the owner's view, or put its id in
// `leaders` for a leader's. Invite order is row order, so index 0 is the limited member code i1
// and index 1 the unlimited leader code i2.
protocol::GroupView group_with_codes(protocol::Account owner, std::vector<std::string> leaders) {
    protocol::GroupView group;
    group.id = "g1";
    group.name = "Class";
    group.owner = owner;
    group.members = {owner, {"a1", "ada"}};
    group.leaders = std::move(leaders);
    group.invites = {{"i1", "abcd2345", protocol::GroupRole::Member, 5, 2, kCodesNow + 59, 0},
                     {"i2", "wxyz6789", protocol::GroupRole::Leader, {}, 2, {}, 0}};
    return group;
}

class InviteCodes : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        // Runs anew for each frame and reads `group` and the busy state then, so a test changes
        // what is drawn by assigning and drawing again.
        screen = [&] { cloud::ui::group_block(cloud, group, "a1", cloud.busy(), kCodesNow); };
    }
    void show(protocol::GroupView shown) {
        group = std::move(shown);
        frames(3);
    }
    // Opens the drop-down showing `shown` and picks `entry`.
    void choose(std::string_view shown, std::string_view entry) {
        // The box is found by the value it shows now, so a second choice in the same box must name
        // the value picked before.
        click(shown);
        click(entry);
    }
    // Returns the first request `act` caused, even if others follow it. The reply is set before
    // acting so that the request finds its answer. Checks here are EXPECT_ because ASSERT_ needs a
    // void function; when nothing was sent, an empty request is returned instead of reading past
    // the end.
    SeenRequest sent_after(const std::function<void()>& act) {
        const std::size_t before = api.requests().size();
        api.reply({200, {}, "[]"});
        act();
        EXPECT_TRUE(settle_screen());
        const std::vector<SeenRequest> seen = api.requests();
        EXPECT_GT(seen.size(), before) << "nothing sent";
        return seen.size() > before ? seen[before] : SeenRequest{};
    }
    std::size_t count(std::string_view label) const { return access_lookup::nodes_labelled(tree, label).size(); }

    protocol::GroupView group;
};

TEST_F(InviteCodes, EachRowShowsItsCodeAndItsTexts) {
    show(group_with_codes({"a1", "ada"}, {}));
    EXPECT_TRUE(shows("ABCD-2345"));
    EXPECT_TRUE(shows("Member \u00b7 2/5 \u00b7 1m left"));
    EXPECT_TRUE(shows("WXYZ-6789"));
    EXPECT_TRUE(shows("Leader \u00b7 2/\u221e \u00b7 no expiry"));
    EXPECT_EQ(count("Roll"), 2u) << "the owner rolls leader codes too";
    EXPECT_EQ(count("Revoke"), 2u);
}

TEST_F(InviteCodes, ALeaderRollsOnlyMemberCodesAndMakesOnlyMemberCodes) {
    // Drawing the block for a leader has to put this back to Member, otherwise "New code" would
    // ask for a leader code with no role choice on screen to show it.
    cloud.invite_role = protocol::GroupRole::Leader;  // as the owner left the shared form
    show(group_with_codes({"z9", "zed"}, {"a1"}));
    EXPECT_EQ(count("Roll"), 1u);
    EXPECT_EQ(count("Revoke"), 2u);
    EXPECT_FALSE(shows("Member")) << "no role choice";
    EXPECT_EQ(cloud.invite_role, protocol::GroupRole::Member);
    const SeenRequest sent = sent_after([&] { click("New code"); });
    // 604800 seconds are the form's default of 7 days (7 × 86400); a null limit means unlimited
    // uses.
    EXPECT_EQ(sent.body, R"({"role":"member","max_uses":null,"expires_in_secs":604800})");
    const SeenRequest rolled = sent_after([&] { click("Roll"); });
    // With a single "Roll" drawn, the path proves that it belongs to i1 and not to the leader
    // code.
    EXPECT_EQ(rolled.path, "/api/v1/groups/g1/invites/i1/roll") << "the member code's";
}

TEST_F(InviteCodes, NewCodeSendsTheFormsChoicesWhichStayAfterwards) {
    show(group_with_codes({"a1", "ada"}, {}));
    EXPECT_TRUE(shows("7 days"));
    EXPECT_TRUE(shows("\u221e uses"));
    SeenRequest sent = sent_after([&] { click("New code"); });
    EXPECT_EQ(sent.path, "/api/v1/groups/g1/invites");
    EXPECT_EQ(sent.body, R"({"role":"member","max_uses":null,"expires_in_secs":604800})");

    // Each pick is sought by the default the form starts with: Member, unlimited uses, 7 days.
    choose("Member", "Leader");
    choose("\u221e uses", "5 uses");
    choose("7 days", "Never");
    EXPECT_TRUE(shows("Leader"));
    EXPECT_TRUE(shows("5 uses"));
    EXPECT_TRUE(shows("Never"));
    sent = sent_after([&] { click("New code"); });
    EXPECT_EQ(sent.body, R"({"role":"leader","max_uses":5,"expires_in_secs":null})");
    EXPECT_TRUE(shows("Never")) << "kept after the press";

    // A lifetime that matches none of the offered choices still needs a label.
    cloud.invite_expiry = 1234;
    frame();
    EXPECT_TRUE(shows("Custom"));
}

TEST_F(InviteCodes, RollAndRevokeSendAnEmptyObjectForTheirCode) {
    show(group_with_codes({"a1", "ada"}, {}));
    // Index 1 exists only in the owner's view; a leader would see one "Roll".
    SeenRequest sent = sent_after([&] { click_nth("Roll", 1); });
    EXPECT_EQ(sent.path, "/api/v1/groups/g1/invites/i2/roll");
    EXPECT_EQ(sent.body, "{}");
    sent = sent_after([&] { click_nth("Revoke", 0); });
    EXPECT_EQ(sent.path, "/api/v1/groups/g1/invites/i1/revoke");
    EXPECT_EQ(sent.body, "{}");
}

TEST_F(InviteCodes, CopyLinkPutsTheJoinLinkOnTheClipboard) {
    show(group_with_codes({"a1", "ada"}, {}));
    click_nth("Copy link", 1);
    const std::string link = cloud::ui::join_link(cloud.server, "WXYZ-6789");
    // Only the part up to the port is compared here; the full link is checked against the
    // clipboard next.
    EXPECT_TRUE(link.starts_with("morvic://join/WXYZ-6789?server=http%3A%2F%2F127%2E0%2E0%2E1%3A")) << link;
    EXPECT_EQ(copied, std::vector<std::string>{link});
    EXPECT_EQ(cloud.status, "Copied invite link for WXYZ-6789");
    // Copying is purely local and must not reach the server.
    EXPECT_TRUE(api.requests().empty());

    // With the built-in server the same button gives the short link, so the address is read at the
    // press.
    cloud.server = cloud::default_server_url();
    frame();
    click_nth("Copy link", 0);
    EXPECT_EQ(copied.back(), "morvic://join/ABCD-2345");
}

TEST_F(InviteCodes, QrShowsTheCodeItWasPressedBeside) {
    show(group_with_codes({"a1", "ada"}, {}));
    click_nth("QR", 0);
    ASSERT_TRUE(cloud.group_qr);
    EXPECT_EQ(*cloud.group_qr, (cloud::GroupQr{"Class", "ABCD-2345", cloud::ui::join_link(cloud.server, "ABCD-2345")}));
    // Pressed while the first code is still showing: the second takes its place without closing it
    // first.
    click_nth("QR", 1);
    ASSERT_TRUE(cloud.group_qr);
    EXPECT_EQ(cloud.group_qr->code, "WXYZ-6789") << "replaced";
}

}  // namespace
