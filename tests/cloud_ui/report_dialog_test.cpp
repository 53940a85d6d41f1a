// Mods' report and block requests and the report dialog, over the real cloud state and the
// recording server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/dialogs/report.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "mod_host.h"
#include "modui/app_api/report_list.h"

namespace {

using modui::app_api::ReportRequest;
using protocol::ReportKind;

// Puts report and block requests into the queue that mods use, then checks the dialog and what
// reaches the server. The screen lambda runs report_actions() and then report_dialog() on the same
// cloud, where cloud.report_target holds the subject of the open dialog. Picking a reason brings
// up "Send report", whose job settle_screen() waits for. The queue isn't part of the fixture and
// outlives a test, so it is emptied both before and after each one.
const std::vector<std::string> kAllReasons{
    "Adult, gory, hateful or shocking", "Links, contact details or ways to talk off Morvic",
    "Mean to people, or asking for personal things", "Its content tags are wrong", "Copied from someone else",
    "Cheating", "Something else"};

// The target is what goes to the server, while the label is only what the dialog shows after
// "Report".
void queue_report(ReportKind kind, std::string target, std::string label) {
    modui::app_api::queue_report_request({ReportRequest::Report{kind, std::move(target), std::move(label)}});
}

class ReportDialog : public CloudScreenTest {
protected:
    void SetUp() override {
        modui::app_api::take_report_requests();  // nothing left over from another test
        cloud = signed_in();
        screen = [&] {
            cloud::dialogs::report_actions(cloud);
            cloud::dialogs::report_dialog(cloud);
        };
    }
    void TearDown() override { modui::app_api::take_report_requests(); }

    // The reasons offered, in order, and which of them is picked.
    std::vector<std::string> reasons_shown() const {
        // Walks kAllReasons, so the result is in that list's order and a reason with any other
        // wording would not appear in it.
        std::vector<std::string> out;
        for (const std::string& reason : kAllReasons)
            if (shows(reason)) out.push_back(reason);
        return out;
    }
    std::vector<std::string> reasons_picked() const {
        std::vector<std::string> out;
        for (const std::string& reason : kAllReasons)
            if (const ui::gui::AccessNode* n = find(reason); n && n->checked == true) out.push_back(reason);
        return out;
    }
    std::vector<std::string> buttons() const {
        // Goes by role, so the reasons, which are not buttons, stay out of the result. Before a
        // tree exists the list is empty.
        std::vector<std::string> out;
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.role == ui::gui::Role::Button && n.label) out.push_back(*n.label);
        return out;
    }
};

TEST_F(ReportDialog, EachKindGetsItsReasonsAndOnlyAPlayerABlock) {
    struct Case {
        ReportKind kind;
        const char* target;
        const char* label;
        std::size_t reasons;
    };
    // No case closes its dialog, so each later one also replaces the dialog still open from the
    // case before.
    for (const Case c : {Case{ReportKind::Room, "room-9", "Lobby", 7}, Case{ReportKind::Experience, "@sky/moon", "Moon", 7},
                         Case{ReportKind::Player, "bully", "@bully", 5}}) {
        queue_report(c.kind, c.target, c.label);
        frames(3);
        EXPECT_TRUE(shows(std::string("Report ") + c.label)) << c.label;
        const std::vector<std::string> shown = reasons_shown();
        EXPECT_EQ(shown.size(), c.reasons) << c.label;
        EXPECT_EQ(shows("Its content tags are wrong"), c.kind != ReportKind::Player);
        EXPECT_EQ(shows("Copied from someone else"), c.kind != ReportKind::Player);
        const bool blocks = c.kind == ReportKind::Player;
        // The exact list also shows that "Send report" is missing as long as no reason is picked.
        EXPECT_THAT(buttons(), ::testing::ElementsAreArray(blocks ? std::vector<std::string>{"Block @bully", "Cancel"}
                                                                  : std::vector<std::string>{"Cancel"}))
            << c.label;
    }
    // The player case ran last and is still on screen. The entries at index 3 and 4, content tags
    // and copying, are left out for a player, which makes 7 - 2 = 5.
    EXPECT_EQ(reasons_shown(), (std::vector<std::string>{kAllReasons[0], kAllReasons[1], kAllReasons[2], kAllReasons[5],
                                                         kAllReasons[6]}));
}

TEST_F(ReportDialog, SendReportComesWithAReasonAndSendsTheWireTexts) {
    struct Case {
        ReportKind kind;
        const char* target;
        const char* reason;
        const char* body;
    };
    // The room's target holds quotes and "##": the quotes must be escaped in the JSON, and the
    // part from "##" on, which ImGui would hide in a label, must still be sent.
    const std::vector<Case> cases{
        {ReportKind::Player, "bully", "Mean to people, or asking for personal things",
         R"({"kind":"player","target":"bully","reason":"bullying"})"},
        {ReportKind::Experience, "@sky/moon", "Copied from someone else",
         R"({"kind":"experience","target":"@sky/moon","reason":"copied"})"},
        {ReportKind::Room, "room \"9\" ##x", "Links, contact details or ways to talk off Morvic",
         R"({"kind":"room","target":"room \"9\" ##x","reason":"contact_or_links"})"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        queue_report(c.kind, c.target, "Thing");
        frames(3);
        EXPECT_FALSE(shows("Send report"));
        click(c.reason);
        EXPECT_EQ(reasons_picked(), std::vector<std::string>{c.reason});
        api.reply_next({204});
        click("Send report");
        EXPECT_FALSE(shows("Report Thing")) << "closed as the job starts";
        EXPECT_FALSE(cloud.report_target);
        ASSERT_TRUE(settle_screen());  // the report, then the refresh every notice starts
        expected.push_back(std::string("POST /api/v1/reports ") + c.body);
    }
    std::vector<std::string> reports;
    // The refreshes land in the same record, so only the report path is kept. Comparing the whole
    // list then catches a missing, doubled or misplaced report.
    for (const SeenRequest& seen : api.requests())
        if (seen.path == "/api/v1/reports") reports.push_back(request_line(seen));
    EXPECT_EQ(reports, expected);
}

TEST_F(ReportDialog, BlockSendsTheNameAndLeavesTheDialogOpen) {
    queue_report(ReportKind::Player, "bully", "@bully");
    frames(3);
    api.reply_next({200, {}, R"([{"id":"b1","username":"bully"}])"});
    click("Block @bully");
    ASSERT_TRUE(settle_screen());
    // Blocking doesn't settle the report, so the player can still send one afterwards.
    EXPECT_TRUE(shows("Report @bully"));
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(request_line(api.requests()[0]), R"(POST /api/v1/blocks {"username":"bully"})");
}

TEST_F(ReportDialog, OfTwoRequestsInOneFrameTheLastShowsWithNoReason) {
    queue_report(ReportKind::Experience, "@sky/moon", "Moon");
    frames(3);
    // Picks a reason first, so that there is something that could wrongly carry over to the next
    // target.
    click("Cheating");
    EXPECT_EQ(reasons_picked(), std::vector<std::string>{"Cheating"});
    // Both are queued before a frame is drawn, so a single pass has to deal with the two of them.
    queue_report(ReportKind::Room, "room-1", "First");
    queue_report(ReportKind::Room, "room-2", "Second");
    frames(3);
    EXPECT_TRUE(shows("Report Second"));
    EXPECT_FALSE(shows("Report First"));
    EXPECT_FALSE(shows("Report Moon"));
    // A reason belongs to the target it was picked for; kept, "Cheating" could be sent about
    // room-2 without anyone choosing it.
    EXPECT_TRUE(reasons_picked().empty());
    EXPECT_FALSE(shows("Send report"));
    ASSERT_TRUE(cloud.report_target);
    EXPECT_EQ(cloud.report_target->target, "room-2");
}

TEST_F(ReportDialog, AModsBlockGoesOutWithoutADialog) {
    api.reply_next({200, {}, R"([{"id":"b1","username":"x y"}])"});
    modui::app_api::queue_report_request({ReportRequest::Block{"x y"}});
    // One frame is enough to take up the request and start its job.
    frame();
    ASSERT_TRUE(settle_screen());
    EXPECT_FALSE(cloud.report_target);
    EXPECT_TRUE(buttons().empty());
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(request_line(api.requests()[0]), R"(POST /api/v1/blocks {"username":"x y"})");
}

TEST_F(ReportDialog, SignedOutOnlyCancels) {
    cloud.account.reset();
    queue_report(ReportKind::Player, "bully", "@bully");
    frames(3);
    EXPECT_TRUE(shows("Report @bully"));
    EXPECT_TRUE(shows("Sign in to report."));
    // The dialog still opens when signed out, but the notice takes the place of the reasons, and
    // even a player gets no Block button.
    EXPECT_TRUE(reasons_shown().empty());
    EXPECT_EQ(buttons(), std::vector<std::string>{"Cancel"});
    click("Cancel");
    EXPECT_FALSE(shows("Report @bully"));
    EXPECT_FALSE(cloud.report_target);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ReportDialog, AReportThatCannotEvenWaitIsDroppedWithoutAWordAndTheDialogCloses) {
    queue_report(ReportKind::Player, "bully", "@bully");
    frames(3);
    click("Mean to people, or asking for personal things");
    // A background job runs and another job already waits behind it.
    set_job_in_flight(cloud, true);
    // Takes the waiting place behind the running job, so the report can be neither started nor
    // queued.
    cloud.queued_job = [](cloud::api::CloudClient) { return cloud::CloudEvent(cloud::CloudEvent::Notice{"later"}); };
    cloud.status = "shown before";
    frames(1);
    // A running job doesn't disable the button, which is how the click gets as far as being
    // dropped.
    ASSERT_TRUE(node("Send report").enabled);
    click("Send report");
    frames(1);
    EXPECT_FALSE(shows("Report @bully"));
    EXPECT_FALSE(cloud.report_target);
    EXPECT_EQ(cloud.status, "shown before");
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ReportDialog, AModsReportOpensTheDialogOnTheNextFrame) {
    // The host and the dialog share nothing but the request queue: host.frame() lets the script
    // fill it, and the fixture's own frame() empties it.
    ModHost host;
    host.write_mod("reporter/mod.rn", "pub fn init() { app::report_player(\"bully ##1\"); }\n");
    host.start();
    host.frame();
    // A script that failed would leave the queue empty, so this is checked first to point at the
    // real cause.
    EXPECT_THAT(host.logged(), ::testing::Not(::testing::Contains(::testing::StartsWith("ERROR"))));
    frame();
    EXPECT_TRUE(shows("Report @bully ##1"));
    EXPECT_TRUE(shows("Block @bully ##1"));
    ASSERT_TRUE(cloud.report_target);
    EXPECT_EQ(cloud.report_target->kind, ReportKind::Player);
    // The target stays exactly as the script gave it; the "@" seen in the title is added for
    // display only.
    EXPECT_EQ(cloud.report_target->target, "bully ##1");
}

}  // namespace

// What a mod names in the dialog reaches the accessibility tree as it is drawn: escaped where
// it would hide or turn the text around it.
TEST_F(ReportDialog, ANameThatWouldTurnTheTextShowsEscaped) {
    // U+202E turns the text after it right to left, U+200B has no width and the newline would
    // break the title, so each must appear spelled out with a visible backslash.
    queue_report(ReportKind::Room, "room-9", "Lobby\u202e\u200b\n");
    frames(3);
    EXPECT_TRUE(shows("Report Lobby\\u{202e}\\u{200b}\\n"));
    queue_report(ReportKind::Player, "bul\u202ely", "@bul\u202ely");
    frames(3);
    EXPECT_TRUE(shows("Report @bul\\u{202e}ly"));
    // The name is drawn a second time on the block button, which needs the same escaping as the
    // title.
    EXPECT_THAT(buttons(), ::testing::Contains("Block @bul\\u{202e}ly"));
}
