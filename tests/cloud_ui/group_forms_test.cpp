// The Groups page's join and make-group forms in headless frames against the recording server:
// what each typed code or link sends, when the buttons are enabled, and what the fields keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_window.h"
#include "cloud/ui/group_forms.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

namespace {

constexpr const char* kJoinPath = "/api/v1/groups/join";

// Draws the two forms on their own, without the Account window around them. The frames at the end
// of SetUp let a test look up a button before it has typed anything.
class GroupForms : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        screen = [&] {
            cloud::ui::join_group_form(cloud, cloud.busy());
            cloud::ui::make_group_form(cloud, cloud.busy());
        };
        frames(2);
    }
    bool enabled(std::string_view label) { return node(label).enabled; }
    // Leaves out the requests a refresh makes with other methods. The entries are moved out of the
    // list this call received; the server's own record stays whole, so a later call counts the
    // earlier posts again.
    std::vector<SeenRequest> posts() {
        std::vector<SeenRequest> out;
        for (SeenRequest& seen : api.requests())
            if (seen.method == "POST") out.push_back(std::move(seen));
        return out;
    }
};

// The button asks just for some text that is not blank: "ab" enables it although it is too short
// for a code. The length is judged at the press.
TEST_F(GroupForms, JoinWaitsForACodeAndForTheScreenToBeFree) {
    EXPECT_FALSE(enabled("Join with code"));
    type_into("Invite code or link", "   ");
    EXPECT_FALSE(enabled("Join with code")) << "spaces are no code";
    type("ab");
    EXPECT_TRUE(enabled("Join with code"));
    set_job_in_flight(cloud, false);
    frame();
    EXPECT_FALSE(enabled("Join with code")) << "a foreground job runs";
    set_job_in_flight(cloud, true);
    frame();
    EXPECT_TRUE(enabled("Join with code")) << "a refresh does not make the screen busy";
    set_job_in_flight(cloud, std::nullopt);
}

TEST_F(GroupForms, OnlyTheCodeOfATypedCodeOrALinkGoesToTheCurrentServer) {
    // Refused by the server, so the field keeps each text and no refresh follows.
    api.route("POST", kJoinPath, {{404, {}, R"({"error":"unknown invite code"})"}});
    // All five come down to ABCDEFGH: hyphens and outer spaces go, letters become capitals, and of
    // a link only the part after "join/" counts. The trailing slash, the query and the fragment
    // are dropped.
    const std::vector<std::string> texts = {
        "abcd-efgh",
        "morvic://join/ABCD-EFGH?server=https%3A%2F%2Felsewhere.example",
        "https://web.example/join/abcd-efgh/?from=mail",
        "https://web.example/join/ABCD-efgh/#top",
        "  abcdefgh  ",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        // Writes the field's text directly; the frame after it lets the button see the new text
        // before the click.
        cloud.invite_code = texts[i];
        frame();
        click("Join with code");
        ASSERT_TRUE(settle_screen());
        const std::vector<SeenRequest> sent = posts();
        // The recording server is shared by the passes, so the posts add up: one after the first
        // text, five after the last. The assertion also guards back() against an empty list.
        ASSERT_EQ(sent.size(), i + 1);
        EXPECT_EQ(sent.back().path, kJoinPath);
        // The code is the whole body. For the link that names another server the request still
        // arrives here, and that server's address is not passed on.
        EXPECT_EQ(sent.back().body, R"({"code":"ABCDEFGH"})");
        EXPECT_EQ(cloud.invite_code, texts[i]) << "a failed join keeps the text";
    }
}

// Without its hyphen "ab-c" has three characters, against the eight of the codes accepted above.
// The refusal happens at the press with no job started, so there is nothing to settle before
// checking.
TEST_F(GroupForms, AShortCodeIsRefusedHereAndKeptInTheField) {
    type_into("Invite code or link", "ab-c");
    click("Join with code");
    EXPECT_EQ(cloud.status, "Enter a valid invite code");
    EXPECT_EQ(cloud.invite_code, "ab-c");
    EXPECT_TRUE(api.requests().empty());
    EXPECT_FALSE(cloud.job);
}

TEST_F(GroupForms, EnterInTheFieldJoinsNothing) {
    type_into("Invite code or link", "abcd-efgh");
    press(ImGuiKey_Enter);
    EXPECT_FALSE(cloud.job);
    EXPECT_TRUE(api.requests().empty());
}

// The two answers differ only in "approved". Both count as a successful join, so both clear the
// field, unlike the refused join above.
TEST_F(GroupForms, AJoinEmptiesTheFieldWhetherApprovedOrWaitingForTheGuardian) {
    for (const bool approved : {true, false}) {
        SCOPED_TRACE(approved);
        api.route("POST", kJoinPath,
                  {{200, {},
                    std::string(R"({"group_id":"g1","group_name":"Class","approved":)") + (approved ? "true" : "false") +
                        R"(,"groups":[{"id":"g1","name":"Class","owner":{"id":"z9","username":"zed"},"members":[],)"
                        R"("invited":[],"waiting_on_me":[]}]})"}});
        // Supplies the answers for the refresh that follows a successful join; it has to be queued
        // before the click.
        queue_refresh(api);
        cloud.invite_code = "abcd-efgh";
        frame();
        click("Join with code");
        ASSERT_TRUE(settle_screen());
        EXPECT_EQ(cloud.invite_code, "");
        ASSERT_EQ(cloud.groups.size(), 1u);
        EXPECT_EQ(cloud.groups[0].name, "Class");
    }
}

TEST_F(GroupForms, MakeGroupSendsTheTrimmedNameAndEmptiesTheFieldAtOnce) {
    EXPECT_FALSE(enabled("Make group"));
    type_into("New group's name", "   ");
    EXPECT_FALSE(enabled("Make group"));
    // The field now holds "   Robotics club  ". The outer spaces are cut for the request and the
    // one between the words stays.
    type("Robotics club  ");
    set_job_in_flight(cloud, false);
    frame();
    EXPECT_FALSE(enabled("Make group")) << "busy";
    set_job_in_flight(cloud, std::nullopt);
    frame();
    api.route("POST", "/api/v1/groups", {{200, {}, "[]"}});
    queue_refresh(api);
    click("Make group");
    // Checked before the job settles, so it is the press that clears the field. Joining differs:
    // there the text stays until the server has accepted the code.
    EXPECT_EQ(cloud.group_name_input, "") << "emptied at the press";
    ASSERT_TRUE(settle_screen());
    const std::vector<SeenRequest> sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/api/v1/groups");
    EXPECT_EQ(sent[0].body, R"({"name":"Robotics club"})");
}

TEST_F(GroupForms, AMakeGroupThatIsDroppedStillEmptiesTheField) {
    // A background job leaves the button enabled, and the queued job set next already takes the
    // waiting place, so the press gets through but its job finds no room.
    set_job_in_flight(cloud, true);
    cloud.queued_job = [](cloud::api::CloudClient) { return cloud::CloudEvent{cloud::CloudEvent::Saved{}}; };
    cloud.group_name_input = "Chess";
    // A marker text: any message about the dropped job would replace it.
    cloud.status = "shown before";
    frame();
    click("Make group");
    EXPECT_EQ(cloud.group_name_input, "");
    EXPECT_EQ(cloud.status, "shown before") << "dropped without a word";
    set_job_in_flight(cloud, std::nullopt);
    // Clears the waiting job with no frame drawn in between, so it does not get started.
    cloud.queued_job.reset();
    EXPECT_TRUE(api.requests().empty());
}

class GroupsPage : public CloudScreenTest {
protected:
    void SetUp() override {
        cloud = signed_in();
        cloud.account_tab = 3;
        cloud.account_open = true;
        protocol::GroupView group;
        group.id = "g1";
        group.name = "Class";
        group.owner = {"z9", "zed"};
        group.members = {group.owner, {"a1", "ada"}};
        // The second group is a copy with its own id and name. Ids must differ because the invite
        // fields are kept by group id.
        cloud.groups = {group, group};
        cloud.groups[1].id = "g2";
        cloud.groups[1].name = "Club";
        screen = [&] { cloud::ui::account_entry(cloud, saves); };
    }
};

TEST_F(GroupsPage, TheFormsGoAroundOneBoxPerGroup) {
    frames(3);
    EXPECT_FALSE(shows("Join with code")) << "nothing but the title until the account status is known";
    cloud.account_status.emplace();
    frames(3);
    const std::vector<std::string> all = labels();
    // A position in the drawing order; a label that is missing gets the size of the list.
    const auto at = [&](std::string_view label) { return std::ranges::find(all, label) - all.begin(); };
    EXPECT_LT(at("A class, a club, your family's own worlds: experiences can be shared with just a group."),
              at("Join with code"));
    EXPECT_LT(at("Join with code"), at("Class"));
    EXPECT_LT(at("Class"), at("Club"));
    EXPECT_LT(at("Club"), at("Make group"));
    // Closes the chain of comparisons: "Make group" lies below the size, and each label before it
    // lies lower still, so all five were found.
    EXPECT_LT(at("Make group"), std::ptrdiff_t(all.size()));
    // The viewer, "a1", is a plain member of both groups, so each box has one "Leave".
    EXPECT_EQ(access_lookup::nodes_labelled(tree, "Leave").size(), 2u);
}

}  // namespace
