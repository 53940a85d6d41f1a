// What the cloud dialogs share: their width by the screen's, and how they lie over the open
// windows and each other: the one opened last on top, the only one that takes input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cloud/dialogs/report.h"
#include "cloud/dialogs/terms.h"
#include "cloud/ui/account_window.h"
#include "cloud_screen_harness.h"
#include "editor/editor.h"
#include "scripting/mods.h"
#include "engine/world/world.h"
#include "temp_folder.h"
#include "modui/app_api/report_list.h"

namespace {

// The line has to be longer than the widest body, because its drawn width is what the test
// measures; a short text would not reach the edge.
constexpr std::string_view kTermsText =
    "To upload, submit and claim namespaces, agree to the current Terms and Community Guidelines.";

class DialogFrame : public CloudScreenTest {};

// The body's width is the screen's less 36, held between 220 and 420: 1000 gives 964 and is cut to
// 420, 300 gives 264, and 120 gives 84 and is raised to 220, wider than the screen itself.
TEST_F(DialogFrame, TheBodyIsAsWideAsTheScreenLess36WithinItsBounds) {
    struct Case {
        float screen;
        float widest;  // the body's width
    };
    cloud = signed_in();
    cloud.terms = protocol::TermsStatus{"t2", std::nullopt};
    for (const Case c : {Case{1000, 420}, Case{300, 264}, Case{120, 220}}) {
        width = c.screen;
        screen = [&] { cloud::dialogs::terms_update(cloud); };
        frames(3);
        const ui::gui::AccessNode& text = node(kTermsText);
        ASSERT_TRUE(text.bounds);
        // Bounds are left, top, right, bottom, so entry 2 less entry 0 is the width.
        const float used = (*text.bounds)[2] - (*text.bounds)[0];
        EXPECT_LE(used, c.widest + 0.5f) << c.screen;
        // Wrapping happens between words, so a line may stop short of the edge. The 60 leaves room
        // for that and still fails a body that is clearly too narrow.
        EXPECT_GT(used, c.widest - 60) << c.screen << ": the long line wraps at the body's edge";
    }

    // A name of 200 letters without a space offers no place to wrap between words, so it would
    // push the heading past the dialog's edge if nothing held it in.
    cloud.report_target = cloud::dialogs::ReportSubject{protocol::ReportKind::Room, "r", std::string(200, 'w')};
    width = 1000;
    screen = [&] { cloud::dialogs::report_dialog(cloud); };
    frames(3);
    const ui::gui::AccessNode* heading = find("Report " + std::string(200, 'w'));
    ASSERT_TRUE(heading && heading->bounds);
    EXPECT_LE((*heading->bounds)[2] - (*heading->bounds)[0], 380.5f) << "the report dialog is narrower";
}

// Two dialogs are due from the state and the third comes from the report queue. Each is answered
// in turn from the top down, and the same "Not now" click is tried while its dialog is covered and
// again once it is free.
TEST_F(DialogFrame, TheEditorStacksTheDueDialogsAndOnlyTheTopOneTakesInput) {
    // The queue lies outside the editor, so requests left there by another test are taken out
    // first; one of them could otherwise open in place of this test's report.
    modui::app_api::take_report_requests();
    TempFolder mods;
    editor::Editor editor(mods.path());
    engine::world::World world;
    world.folders.saves = saves;
    editor.cloud = signed_in();
    editor.cloud.terms = protocol::TermsStatus{"t2", "t1"};
    editor.cloud.online_check.online_question =
        cloud::OnlineQuestion{"proj", "rel", "@pub/game", "1.0.0", {protocol::Scope::RoomsPlay}};
    // This goes into the queue and not straight into the cloud state. The editor collects it while
    // updating, which is how the report comes to be the last dialog opened.
    modui::app_api::queue_report_request(
        {modui::app_api::ReportRequest::Report{protocol::ReportKind::Player, "bully", "@bully"}});
    auto runner = scripting::ModRunner::create(mods.path());
    ASSERT_TRUE(runner) << runner.error();
    screen = [&] { editor.update_cloud_side(*runner, world); };
    const auto online_asked = [&] { return editor.cloud.online_check.online_question.has_value(); };

    frames(3);
    EXPECT_TRUE(shows("Play online?"));
    EXPECT_TRUE(shows("Terms and Community Guidelines"));
    EXPECT_TRUE(shows("Report @bully")) << "the last one asked lies on top";
    // This button belongs to the terms dialog, which lies under the report, so the click must
    // change nothing.
    click("Not now");
    EXPECT_TRUE(editor.cloud.terms) << "the dialogs under the top one take no input";
    click("Cancel");
    EXPECT_FALSE(shows("Report @bully"));
    EXPECT_TRUE(shows("Play online?") && shows("Terms and Community Guidelines"));
    // The same click as before now reaches its dialog, since closing the report left the terms on
    // top.
    click("Not now");
    EXPECT_FALSE(editor.cloud.terms);
    EXPECT_FALSE(shows("Terms and Community Guidelines"));
    click("Don't allow");
    EXPECT_FALSE(online_asked());
    EXPECT_FALSE(shows("Play online?"));
}

// The window is drawn before the dialog in each frame, as the screen function below does, and the
// terms become due only once the window is open.
TEST_F(DialogFrame, TheTermsDialogOpensOverTheAccountWindowAndLeavesItOpen) {
    cloud = signed_in();
    cloud.account_open = true;
    screen = [&] {
        cloud::ui::account_entry(cloud, saves);
        cloud::dialogs::terms_update(cloud);
    };
    // Settling leaves no job running. Without that, the later check that a click on the covered
    // "Sign out" started no job would prove nothing.
    ASSERT_TRUE(settle_screen());
    ASSERT_TRUE(shows("Sign out")) << "the Account window";
    ASSERT_TRUE(node("Sign out").enabled);
    cloud.terms = protocol::TermsStatus{"t2", "t1"};
    frames(3);
    EXPECT_TRUE(shows("Terms and Community Guidelines"));
    EXPECT_TRUE(shows("Sign out")) << "the window stays drawn under the dialog";
    click("Sign out");
    EXPECT_FALSE(cloud.job) << "the window under the dialog takes no input";
    // Escape would close the window if it reached it, so it is tried separately from the mouse.
    press(ImGuiKey_Escape);
    EXPECT_TRUE(cloud.account_open) << "nor its Escape";
    click("Not now");
    EXPECT_FALSE(shows("Terms and Community Guidelines"));
    EXPECT_TRUE(cloud.account_open);
    frames(2);
    click("Done");
    EXPECT_FALSE(cloud.account_open) << "the window takes input again";
}

}  // namespace
