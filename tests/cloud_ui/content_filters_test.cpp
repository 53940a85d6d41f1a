// A looked-after account's content filters on the Family page: what each mode shows, the one
// request each change sends, the approve entry's rules and what a change the cloud state
// could not send leaves on the screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "cloud/ui/content_filters.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"

namespace {

// The reply carries no content settings, yet the bodies expected later in
// EachChangeSendsTheWholeSettingsOnce still hold the earlier changes, so the values kept locally
// have to survive a reply like this one.
constexpr const char* kSaved = R"({"account":{"id":"k","username":"kid"},"online":false})";

// Sets only the names and the approved list, so the other values seen in the expected bodies
// (cartoon, mild_spooky, competitive and gambling on, mild language off) are the defaults of
// ContentSettings. The id is built before the username is moved from: a braced list is evaluated
// left to right, so "kid" gives "id-kid" and then "kid".
protocol::FamilyMember child(std::string username, std::vector<std::string> approved = {}) {
    protocol::FamilyMember m;
    m.account = {"id-" + username, std::move(username)};
    m.content.approved = std::move(approved);
    return m;
}

// Tests act through clicks and typing on the drawn page, then look at three places: the access
// tree for what is shown, cloud.family for what is stored, and the loopback server's list for what
// was sent.
class Filters : public CloudScreenTest {
protected:
    void show(std::vector<protocol::FamilyMember> family) { show_family_page(std::move(family)); }
    // Opens the first closed "What they can play".
    void open_section() {
        // A section that is already open is passed over, so a second call opens the next child's
        // section. The function returns void because ASSERT_TRUE and FAIL leave it with a plain
        // return.
        for (const ui::gui::AccessNode* n : access_lookup::nodes_labelled(tree, "What they can play"))
            if (n->expanded == false) {
                const auto at = access_lookup::point_in(n);
                ASSERT_TRUE(at);
                click_at(at->first, at->second);
                return;
            }
        FAIL() << "no closed section";
    }
    // The bodies sent so far, and the requests they went with.
    std::vector<std::string> sent_after_settling() {
        // Settling first lets the job started by a click finish, so its request is in the list.
        // The list runs from the start of the test, and a caller that wants one action's requests
        // has to cut off the earlier ones itself.
        EXPECT_TRUE(settle_screen());
        std::vector<std::string> lines;
        for (const SeenRequest& seen : api.requests()) lines.push_back(request_line(seen));
        return lines;
    }
    // Reads the state behind the page, not the page itself, so a test can tell a value that was
    // kept from one that is merely drawn. A wrong index throws instead of reading past the end.
    const protocol::ContentSettings& stored(std::size_t i = 0) const { return cloud.family.at(i).content; }
};

// The username goes into the path unescaped, which is enough for the plain names used here; a name
// with a space or slash would need the escaping checked in the Family page tests.
std::string content_line(std::string_view child, std::string_view body) {
    return "POST /api/v1/family/" + std::string(child) + "/content " + std::string(body);
}

// Hiding a control must not reset its value: after the switch to approved only, the body still
// carries the violence, fear, competitive and gambling values whose rows have gone from the page.
TEST_F(Filters, OnlyApprovedHidesTheLevelsAndFlagsButSendsTheirValues) {
    show({child("kid", {"@ann/cave"})});
    open_section();
    EXPECT_TRUE(shows("Violence up to"));
    EXPECT_TRUE(shows("Cartoon"));
    EXPECT_TRUE(shows("MildSpooky"));
    EXPECT_TRUE(shows("Cards and dice for @kid"));

    // The reply is scripted ahead of the click, so it is ready whenever the job started by the
    // click asks for it.
    api.reply_next({200, {}, kSaved});
    click("Only family's, friends' and approved for @kid");
    EXPECT_TRUE(stored().only_approved) << "kept while the job runs";
    EXPECT_FALSE(shows("Violence up to"));
    EXPECT_FALSE(shows("Scary up to"));
    EXPECT_FALSE(shows("Competitive for @kid"));
    EXPECT_FALSE(shows("Cards and dice for @kid"));
    EXPECT_TRUE(shows("@ann/cave  \u2715"));
    EXPECT_TRUE(field("Experience to approve for @kid"));
    // Contains, not an exact list, because further requests such as a refresh may follow the
    // content request.
    EXPECT_THAT(sent_after_settling(),
                testing::Contains(content_line(
                    "kid", R"({"only_approved":true,"violence":"cartoon","fear":"mild_spooky","competitive":true,)"
                           R"("mild_language":false,"simulated_gambling":true,"approved":["@ann/cave"]})")));
}

// The steps build on each other: each expected body holds all the changes made before it, so
// reordering or removing one step changes what the later ones must send.
TEST_F(Filters, EachChangeSendsTheWholeSettingsOnce) {
    show({child("kid", {"@ann/cave", "@bo/run"})});
    open_section();
    // The one content request an action sends (the refresh after it fails: nothing scripted).
    const auto change = [&](const std::function<void()>& act) {
        // Marks where this action's requests begin in the ever-growing list, so the content
        // requests of earlier steps are not counted again.
        const std::size_t before = api.requests().size();
        api.reply_next({200, {}, kSaved});
        act();
        const std::vector<std::string> lines = sent_after_settling();
        std::vector<std::string> content;
        for (std::size_t i = before; i < lines.size(); ++i)
            if (lines[i].find("/content ") != std::string::npos) content.push_back(lines[i]);
        // Exactly one is expected, which catches both a change that sends nothing and a control
        // that sends again on a later frame. With none, the empty string returned below makes the
        // caller's comparison fail without calling front() on an empty vector.
        EXPECT_EQ(content.size(), 1u);
        return content.empty() ? std::string() : content.front();
    };
    EXPECT_EQ(change([&] { click("Mild language for @kid"); }),
              content_line("kid", R"({"only_approved":false,"violence":"cartoon","fear":"mild_spooky","competitive":true,)"
                                  R"("mild_language":true,"simulated_gambling":true,"approved":["@ann/cave","@bo/run"]})"));
    // The first click opens the list of levels and the second picks one. Both run inside a single
    // change(), so the count of one also shows that opening the list sends nothing.
    EXPECT_EQ(change([&] {
                  click("Cartoon");
                  click("Realistic");
              }),
              content_line("kid", R"({"only_approved":false,"violence":"realistic","fear":"mild_spooky","competitive":true,)"
                                  R"("mild_language":true,"simulated_gambling":true,"approved":["@ann/cave","@bo/run"]})"));
    EXPECT_EQ(change([&] { click("@ann/cave  \u2715"); }),
              content_line("kid", R"({"only_approved":false,"violence":"realistic","fear":"mild_spooky","competitive":true,)"
                                  R"("mild_language":true,"simulated_gambling":true,"approved":["@bo/run"]})"));
    // The ends are trimmed but the letters keep their case: "  @Ann/Cave " is sent as "@Ann/Cave",
    // added after "@bo/run" at the end of the list.
    EXPECT_EQ(change([&] {
                  type_into("Experience to approve for @kid", "  @Ann/Cave ");
                  click("Approve for @kid");
              }),
              content_line("kid", R"({"only_approved":false,"violence":"realistic","fear":"mild_spooky","competitive":true,)"
                                  R"("mild_language":true,"simulated_gambling":true,"approved":["@bo/run","@Ann/Cave"]})"));
    // The subscript creates an empty entry when there is none, so this holds whether the text was
    // cleared or its entry erased.
    EXPECT_EQ(cloud.approve_inputs["kid"], "") << "the field is empty again";
}

// The rule is tried first on the function alone, then through the button. After trimming, a name
// needs a leading @ and a slash, and must differ from each listed one byte for byte: " @ann/cave "
// becomes the listed "@ann/cave" and is refused, while "@Ann/cave" differs in case and passes. The
// parts around the slash may be empty or not UTF-8.
TEST_F(Filters, ApproveTakesOnlyANewMakerAndExperienceName) {
    const std::vector<std::string> approved = {"@ann/cave"};
    struct Case {
        const char* typed;
        bool ok;
    };
    for (const Case& c : {Case{"@bo/run", true}, Case{"  @bo/run\t", true}, Case{"bo/run", false}, Case{"@borun", false},
                          Case{"   ", false}, Case{"", false}, Case{"@ann/cave", false}, Case{" @ann/cave ", false},
                          Case{"@Ann/cave", true}, Case{"@/", true}, Case{"@\xff/\xfe", true}})
        EXPECT_EQ(cloud::ui::can_approve(c.typed, approved), c.ok) << c.typed;

    show({child("kid", approved)});
    open_section();
    type_into("Experience to approve for @kid", " @ann/cave ");
    EXPECT_FALSE(node("Approve for @kid").enabled) << "already listed";
    // The letter goes to the end of the field that still has the focus, giving " @ann/cave x".
    // Trimmed, that is no longer the listed name, and the space inside it does not bar it.
    type("x");
    EXPECT_TRUE(node("Approve for @kid").enabled) << "@ann/cave x";
    // The false marks the job as a foreground one, which is what makes the page busy. The text in
    // the field would pass by now, so the job is the one reason left for the button to be
    // disabled.
    set_job_in_flight(cloud, false);
    frames(2);
    EXPECT_FALSE(node("Approve for @kid").enabled) << "busy";
    EXPECT_FALSE(node("@ann/cave  \u2715").enabled) << "busy";
    cloud.job.reset();
}

// Pending texts are kept by username, so typing for one child must not fill or enable the other's
// entry. Two calls are needed because each opens one section.
TEST_F(Filters, TwoChildrenKeepTheirOwnPendingTexts) {
    show({child("kid"), child("bo")});
    open_section();
    open_section();
    type_into("Experience to approve for @bo", "@x/y");
    EXPECT_EQ(cloud.approve_inputs["bo"], "@x/y");
    EXPECT_EQ(cloud.approve_inputs["kid"], "");
    EXPECT_TRUE(node("Approve for @bo").enabled);
    EXPECT_FALSE(node("Approve for @kid").enabled);
    EXPECT_TRUE(api.requests().empty());
}

// Both ways a change can fail to leave are covered, and in both the checkbox must return to the
// stored value so the page does not claim a setting the server has not been given.
TEST_F(Filters, AChangeThatCannotBeSentShowsTheStoredValuesAgain) {
    show({child("kid")});
    open_section();
    // A foreground job: the change is not kept and nothing is asked.
    set_job_in_flight(cloud, false);
    frames(1);
    click("Mild language for @kid");
    EXPECT_FALSE(stored().mild_language);
    EXPECT_EQ(node("Mild language for @kid").checked, false);
    EXPECT_FALSE(cloud.queued_job);

    // A background job with the queue slot taken: dropped without a word.
    set_job_in_flight(cloud, true);
    // A filler job that takes the one queue slot. It is reset at the end without having run, so
    // the final check that no request was sent is not disturbed by it.
    cloud.queued_job = cloud::CloudJob([](cloud::api::CloudClient) -> cloud::CloudEvent { return cloud::CloudEvent::Saved{}; });
    // A marker text: if the dropped change reported anything, it would overwrite this and the
    // check below would fail.
    cloud.status = "shown before";
    frames(1);
    click("Mild language for @kid");
    EXPECT_FALSE(stored().mild_language);
    EXPECT_EQ(node("Mild language for @kid").checked, false);
    EXPECT_EQ(cloud.status, "shown before");
    cloud.job.reset();
    cloud.queued_job.reset();
    EXPECT_TRUE(api.requests().empty());
}

}  // namespace
