// The shell's screens without a GPU: the error panel's text rules and report path, the log
// box, the main menu and Mods page, and the frame body's rectangles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "api_server.h"
#include "cloud/publish/upload_package.h"
#include "editor/editor.h"
#include "mod_host.h"
#include "protocol/link_file.h"
#include "rune/json.h"
#include "sys/log.h"
#include "sys/platform.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "rune/compiler/compile.h"
#include "app/error_panel.h"
#include "ui/gui/context.h"
#include "app/main_menu.h"
#include "app/overlay.h"

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

namespace fs = std::filesystem;

// The labels of every described item of one frame, in drawing order.
std::vector<std::string> frame_labels(ui::gui::GuiContext& gui, const std::function<void()>& body, float width = 1000) {
    // The labels are read from the accessibility tree, so its output has to be on before the frame
    // runs. Without a tree the result is an empty list.
    gui.set_accessibility_output(true);
    const ui::gui::GuiFrameOutput out = gui.run({width, 700, 1, 0, {}}, body);
    std::vector<std::string> labels;
    if (out.accessibility)
        for (const auto& [id, node] : out.accessibility->nodes)
            if (node.label && node.role != ui::gui::Role::Window && node.role != ui::gui::Role::Group) labels.push_back(*node.label);
    return labels;
}

// A link file of an unedited copy published by "zoe" on `server`.
void publish(const fs::path& folder, const std::string& server = {}) {
    // The folder counts as unedited because the link stores the content hash of the package built
    // from it here. Its files must therefore be written before this call, and changing them
    // afterwards would make the copy an edited one.
    protocol::Installed link;
    link.entry = "mod.rn";
    link.project = "p1";
    link.revision = "r1";
    link.name = folder.filename().string();
    link.version = "1.0.0";
    link.server = server;
    link.publisher = "zoe";
    link.license = protocol::License::PlayOnly;
    // A mod inside a namespace folder gets its full name from both levels: ".../@studio/racer"
    // gives "@studio/racer", while ".../mine" stays "mine".
    const std::string parent = folder.parent_path().filename().string();
    const std::string full_name = parent.starts_with('@') ? parent + "/" + link.name : link.name;
    const cloud::publish::LocalMod mod{full_name, folder, folder / "mod.rn", true};
    auto package = cloud::publish::build_upload_package(mod, link.name, link.version, {});
    // A failed ASSERT only returns from this helper, and works here because the helper returns
    // void; the calling test goes on.
    ASSERT_TRUE(package) << package.error();
    link.hash = package->content_hash().value();
    ASSERT_TRUE(protocol::write_link_file(folder / protocol::link_file_name, link));
}

std::vector<std::string> labels_of(const std::vector<app::SourceLink>& links) {
    std::vector<std::string> labels;
    for (const auto& link : links) labels.push_back(link.label);
    return labels;
}

}  // namespace

// Runs each message through the finder and compares the labels, which hold the path relative to
// the mod's folder and the line, without the column.
TEST(SourceLinks, MentionsResolveAgainstTheModFolder) {
    TempFolder mods;
    mods.write("x/mod.rn", "");
    mods.write("x/lib/util.rn", "");
    mods.write("x/.hidden/secret.rn", "");
    const fs::path folder = mods / "x", entry = mods / "x/mod.rn";
    struct Case {
        std::string message;
        std::vector<std::string> labels;
    };
    // Repeated mentions of one file and line give one link, and a mention without a numeric line
    // gives none. A line number too large to hold becomes 0 and keeps its link.
    const std::vector<Case> cases = {
        {"error at mod.rn:7:3", {"mod.rn:7"}},
        {"mod.rn:7 and again mod.rn:7:1", {"mod.rn:7"}},
        {"mod.rn: no line, mod.rn:x", {}},
        {"(mod.rn:1) [lib/util.rn:2] {mod.rn:3} \"mod.rn:4\" 'mod.rn:5' `mod.rn:6`",
         {"mod.rn:1", "lib/util.rn:2", "mod.rn:3", "mod.rn:4", "mod.rn:5", "mod.rn:6"}},
        // Not under the folder by that path: the folder's own files come before subfolders.
        {"mods/x/mod.rn:7", {"mod.rn:7"}},
        {"deep/util.rn:9", {"lib/util.rn:9"}},
        {"secret.rn:1 nothing.rn:2", {}},
        {"mod.rn:99999999999999999999999", {"mod.rn:0"}},
        {(mods / "x/lib/util.rn").string() + ":4 " + (mods / "other.rn").string() + ":1", {"lib/util.rn:4"}},
    };
    // A real file beside the mod's folder: its absolute path in the last case must give no link
    // although the file exists.
    mods.write("other.rn", "");
    for (const Case& c : cases) EXPECT_EQ(labels_of(app::find_source_links(c.message, folder, entry)), c.labels) << c.message;

    // ".." is never joined with the folder; the file is still found by its name.
    mods.write("y/mod.rn", "");
    mods.write("y/sub/a.rn", "");
    const auto links = app::find_source_links("../y/sub/a.rn:3", mods / "y", mods / "y/mod.rn");
    ASSERT_EQ(labels_of(links), std::vector<std::string>{"sub/a.rn:3"});
    EXPECT_EQ(links[0].path, mods / "y/sub/a.rn");
    EXPECT_EQ(links[0].line, 3u);
    // The folder y/sub holds only a.rn, so the search by name finds no mod.rn either.
    EXPECT_TRUE(app::find_source_links("../x/mod.rn:3", mods / "y/sub", mods / "y/sub/none.rn").empty());
}

// How long this takes is measured in bench/shell_screens.
TEST(SourceLinks, ThousandsOfMentionsAndBadBytesLeaveOnlyTheRealFile) {
    TempFolder mods;
    mods.write("m/mod.rn", "");
    std::string message;
    // Each mention names a file that does not exist and ends in a byte that is not valid UTF-8, so
    // the finder has to get past both 5,000 times.
    for (int i = 0; i < 5000; ++i) message += "x.rn:" + std::to_string(i) + "\xff";
    // One word of two million letters comes before the only mention that resolves.
    message += std::string(2'000'000, 'a') + " mod.rn:1";
    EXPECT_EQ(labels_of(app::find_source_links(message, mods / "m", mods / "m/mod.rn")), std::vector<std::string>{"mod.rn:1"});
}

// Each word that is an absolute path, in Windows or Unix form, is cut to its last part. "/tmp/"
// has nothing after its last slash and vanishes, while the two spaces before it and the line break
// after it stay.
TEST(ReportText, AbsolutePathWordsShortenAndKeepTheirWhiteSpace) {
    EXPECT_EQ(app::shorten_paths("error at C:\\Users\\ana\\mods\\racer\\mod.rn:3:\tboom"), "error at mod.rn:3:\tboom");
    EXPECT_EQ(app::shorten_paths("/home/ana/mods/racer/lib/a.rn:1: x  /tmp/\n"), "a.rn:1: x  \n");
    EXPECT_EQ(app::shorten_paths("relative/path.rn:1 stays"), "relative/path.rn:1 stays");
    EXPECT_EQ(app::shorten_paths("a\u00a0/b/c"), "a\u00a0c") << "Unicode white space separates words";

    // The mod's own folder is taken off before the general shortening. That is why lib/x.rn keeps
    // its "lib/" here, where shorten_paths alone would leave "x.rn".
    const protocol::ErrorReport report =
        app::build_report("/mods/racer/mod.rn:2: bad, see /mods/racer/lib/x.rn:1", "/mods/racer", std::nullopt);
    EXPECT_EQ(report.message, "mod.rn:2: bad, see lib/x.rn:1");
    EXPECT_EQ(report.platform, "windows");
    EXPECT_EQ(report.engine, "0.4.0");
    EXPECT_FALSE(report.state);
}

TEST(ReportText, StateToJsonCutsDepthListsStringsAndBudget) {
    auto convert = [](const rune::Value& value) {
        // The budget is counted down across the whole value, so each conversion needs a fresh one.
        int budget = 3000;
        return app::state_to_json(value, 0, budget);
    };
    nlohmann::ordered_json deep = 1;
    // Wraps the number in 20 arrays, deeper than the converter follows.
    for (int i = 0; i < 20; ++i) deep = nlohmann::ordered_json::array({deep});
    nlohmann::json converted = convert(*rune::from_json(deep));
    // Peels off the 13 arrays that are kept, at depths 0 to 12; what stands at depth 13 is
    // replaced by the ellipsis.
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(converted.is_array()) << i;
        converted = nlohmann::json(converted[0]);
    }
    EXPECT_EQ(converted, "…");

    const nlohmann::json list = convert(*rune::from_json(nlohmann::ordered_json(std::vector<int>(150, 7))));
    // The first 100 items and one string that counts the rest: 150 - 100 = 50.
    ASSERT_EQ(list.size(), 101u);
    EXPECT_EQ(list[99], 7);
    EXPECT_EQ(list[100], "… 50 more");

    EXPECT_EQ(convert(*rune::from_json(std::string(150, 'a') + std::string(150, 'e'))).get<std::string>().size(), 200u);
    // Two characters of two bytes each and 298 of one byte make 300 characters. The cut to 200
    // keeps both accented ones and 198 others, 202 bytes in all.
    const std::string wide = convert(*rune::from_json("\u00e9\u00e9" + std::string(298, 'x'))).get<std::string>();
    EXPECT_TRUE(wide.starts_with("\u00e9\u00e9"));
    EXPECT_EQ(wide.size(), 4u + 198u) << "characters, not bytes";
    // JSON has no way to write infinity or NaN, so both become null, as the unit value does.
    EXPECT_TRUE(convert(rune::Value::f64(INFINITY)).is_null());
    EXPECT_TRUE(convert(rune::Value::f64(NAN)).is_null());
    EXPECT_TRUE(convert(rune::Value::unit()).is_null());
    // The keys come out sorted, although "b" was put in first.
    EXPECT_EQ(convert(*rune::from_json({{"b", true}, {"a", 2.5}})).dump(), R"({"a":2.5,"b":true})");

    // 3,000 values in all: the outer list and 29 lists of 101 values leave 70 for the 30th.
    const nlohmann::json wide_state =
        convert(*rune::from_json(nlohmann::ordered_json(std::vector<std::vector<int>>(40, std::vector<int>(100, 1)))));
    // The outer list and 29 full lists use 1 + 29 * 101 = 2,930 values. Of the 70 left, the 30th
    // list takes one for itself and 69 for its numbers, so index 68 is the last one kept and index
    // 69 is cut.
    EXPECT_EQ(wide_state[28][99], 1);
    EXPECT_EQ(wide_state[29][68], 1);
    EXPECT_EQ(wide_state[29][69], "…");
    EXPECT_EQ(wide_state[30], "…");

    // More than 32,768 bytes of JSON leaves the state out.
    const rune::Value big = *rune::from_json(nlohmann::ordered_json(
        std::vector<std::vector<std::string>>(99, std::vector<std::string>(10, std::string(190, 'z')))));
    // Only the size limit can act here: 1 + 99 * 11 = 1,090 values, lists under 100 items and
    // strings under 200 characters pass the other cuts, but the strings alone come to 99 * 10 *
    // 190 = 188,100 bytes.
    EXPECT_FALSE(app::build_report("m", "/f", big).state);
    const auto small = app::build_report("m", "/f", *rune::from_json({{"score", 3}}));
    ASSERT_TRUE(small.state);
    EXPECT_EQ(*small.state, R"({"score":3})");
}

TEST(ErrorPanel, DetailsShowTwelveLines) {
    // Joins the numbers 0 to n - 1 with line breaks, and adds one at the end on request.
    auto lines = [](int n, bool final_break) {
        std::string text;
        for (int i = 0; i < n; ++i) text += (i ? "\n" : "") + std::to_string(i);
        return final_break ? text + "\n" : text;
    };
    // The result pairs the text shown with the number of lines left out.
    EXPECT_EQ(app::details_text(lines(12, false)), std::pair(lines(12, false), size_t(0)));
    EXPECT_EQ(app::details_text(lines(13, false)), std::pair(lines(12, false), size_t(1)));
    // A break after the twelfth line starts a thirteenth, empty one, which counts as left out.
    EXPECT_EQ(app::details_text(lines(12, true)), std::pair(lines(12, false), size_t(1)));
    EXPECT_EQ(app::details_text(""), std::pair(std::string(), size_t(0)));
}

// Draws the error panel over a temporary mods folder. The panel's state lives in the fixture and
// carries over from frame to frame, which is how a report can be sent in one frame and shown as
// delivered in a later one.
class ErrorPanelFrames : public testing::Test {
protected:
    // Problems are logged through free functions and not held by the fixture, so they would show
    // up in the next test. A test that logs under another tag has to add it here.
    void TearDown() override {
        for (const char* tag : {"css", "mod racer", "mod mine"}) sys::clear_problem(tag);
    }
    // The members are read at the time of the call, so a test can change the running mods, the
    // account or the problems between two frames.
    std::vector<std::string> frame(sys::Rect view = {0, 0, 1000, 700}) {
        return frame_labels(gui, [&] { app::error_panel(state, ui::gui::GuiContext::current(), view, editor, running, mods.path()); });
    }

    // Must stay ahead of the editor: members are built in the order of declaration, and the editor
    // takes this folder's path.
    TempFolder mods;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    app::ErrorPanelState state;
    editor::Editor editor{mods.path()};
    std::vector<app::PanelMod> running;
};

TEST_F(ErrorPanelFrames, ALocalProblemShowsItsTextAndLinks) {
    mods.write("mine/mod.rn", "");
    // The panel shows the title from this file in place of the folder name "mine".
    mods.write("mine/morvic.md", "---\ntitle: My Game\n---\n");
    running.push_back({"mine", mods / "mine", mods / "mine/mod.rn", rune::Value::unit()});
    // The tag is "mod " followed by the name in the running list; this is how the panel gets from
    // a problem to the folder its links are looked up in.
    sys::log_problem("mod mine", "error at mod.rn:7:3");
    std::vector<std::string> labels = frame();
    EXPECT_THAT(labels, Contains("⚠ A problem"));
    EXPECT_THAT(labels, Contains("Fix and save to reload"));
    EXPECT_THAT(labels, Contains("My Game"));
    EXPECT_THAT(labels, Contains("mod.rn:7"));
    EXPECT_THAT(labels, Contains("Copy"));

    sys::log_problem("css", "bad colour");
    labels = frame();
    EXPECT_THAT(labels, Contains("⚠ 2 problems"));
    EXPECT_THAT(labels, Contains("css"));
    // Every listed problem has an entry, even a local one that is not reported, which stays at
    // NotSent.
    EXPECT_EQ(state.reports.size(), 2u);
    for (const auto& [key, report] : state.reports) EXPECT_TRUE(std::holds_alternative<app::ReportState::NotSent>(report.state));

    // A game view without width draws nothing and shows the list again.
    state.hidden = true;
    // The left and right edges are both 10, so the width is zero. The frame also has to reset the
    // hidden flag set just before.
    EXPECT_THAT(frame({10, 10, 10, 500}), Not(Contains("⚠ 2 problems")));
    EXPECT_FALSE(state.hidden);
    sys::clear_problem("css");
    sys::clear_problem("mod mine");
    // Once the problems are cleared, the next frame draws no labels and drops their report entries
    // too.
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(state.reports.empty());
}

TEST_F(ErrorPanelFrames, ABuildFailureLeadsWithItsFirstError) {
    // Two errors, each followed by a location line with an absolute path. The lead takes the first
    // error only and adds its location with the path cut to the file name.
    const std::string failed = std::string(rune::compiler::kBuildFailed) +
                               "\nerror: Expected `;` but got identifier\n  \u250C\u2500 /home/a/mods/mine/mod.rn:80:5\n"
                               "  \u2502\nerror: Missing item q\n  \u250C\u2500 /home/a/mods/mine/mod.rn:90:1\n";
    struct Case {
        std::string message;
        std::optional<std::string> lead;
    } cases[] = {
        {failed, "error: Expected `;` but got identifier at mod.rn:80:5"},
        {std::string(rune::compiler::kBuildFailed) + "\nerror: Module file loop", "error: Module file loop"},
        {std::string(rune::compiler::kBuildFailed), std::nullopt},
        {"error: Expected `;` but got identifier", std::nullopt},  // not a build failure
        {"Panicked: lost", std::nullopt},
    };
    // An error without a location line leads with its text alone. The build failure heading on its
    // own, or an error without that heading, gives no lead.
    for (const Case& c : cases) EXPECT_EQ(app::first_build_error(c.message), c.lead) << c.message;

    mods.write("mine/mod.rn", "");
    running.push_back({"mine", mods / "mine", mods / "mine/mod.rn", rune::Value::unit()});
    sys::log_problem("mod mine", failed);
    const std::vector<std::string> labels = frame();
    const auto lead = std::ranges::find(labels, "error: Expected `;` but got identifier at mod.rn:80:5");
    // The iterator must point at a label before its position is compared: the lead has to come
    // ahead of the full message.
    ASSERT_NE(lead, labels.end());
    EXPECT_LT(lead, std::ranges::find_if(labels, [](const std::string& l) { return l.starts_with(rune::compiler::kBuildFailed); }));
}

// The panel's reports on the recording server, signed in as somebody other than the publisher.
class ErrorPanelReports : public ErrorPanelFrames {
protected:
    // The account is "ada" while the link file names "zoe" as publisher. With a token and the same
    // server in the link, that makes this a copy whose errors are reported.
    void SetUp() override {
        editor.cloud.server = api.url();
        editor.cloud.token = "tok";
        editor.cloud.account = protocol::Account{"id-ada", "ada"};
        // Installed copies live in their namespace's folder.
        mods.write("@studio/racer/mod.rn", "fn update() { boom() }");
        // Has to follow the writing of mod.rn, because the link stores the hash of the folder's
        // content.
        publish(racer, api.url());
    }
    // Frames until `label` shows (or two seconds passed).
    std::vector<std::string> frames_until(const std::string& label) {
        // Keeps drawing while it waits, since the panel takes up the outcome of a send only when
        // it is drawn. The last labels are returned even if the wanted one never came, so the
        // caller must check them.
        std::vector<std::string> labels = frame();
        for (int i = 0; i < 200 && !std::ranges::count(labels, label); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            labels = frame();
        }
        return labels;
    }
    // Filters by the path of the published project and revision from the link file, so that other
    // requests to the server do not disturb the counts.
    std::vector<SeenRequest> reports_sent() {
        std::vector<SeenRequest> out;
        for (SeenRequest& request : api.requests())
            if (request.path == "/api/v1/projects/p1/revisions/r1/errors") out.push_back(std::move(request));
        return out;
    }
    ApiServer api;
    const fs::path racer = mods / "@studio/racer";
};

// The wording differs from that for a local mod: a general sentence and a Details item, with no
// advice to fix and save.
TEST_F(ErrorPanelReports, AnUpdateErrorIsReportedOnceAndAgainWhenItReturns) {
    running.push_back({"racer", racer, racer / "mod.rn", *rune::from_json({{"lap", 2}})});
    // Set before the first frame, because drawing the panel is what starts the report.
    api.reply({204, {}, ""});
    sys::log_problem("mod racer", (racer / "mod.rn").string() + ":1: update: oops");
    std::vector<std::string> labels = frame();
    EXPECT_THAT(labels, Contains("Something went wrong in racer."));
    EXPECT_THAT(labels, Contains("Details"));
    EXPECT_THAT(labels, Not(Contains("Fix and save to reload")));
    labels = frames_until("Its maker has been sent a report.");
    EXPECT_THAT(labels, Contains("Its maker has been sent a report."));
    // One more frame with the same problem still listed, to give a second report the chance to go
    // out.
    frame();
    std::vector<SeenRequest> sent = reports_sent();
    ASSERT_EQ(sent.size(), 1u) << "the same error again sends nothing";
    EXPECT_EQ(sent[0].method, "POST");
    // The state is a JSON text inside a JSON string, hence the escaped quotes, and the absolute
    // path in the message has been reduced to "mod.rn".
    EXPECT_EQ(sent[0].body, R"({"message":"mod.rn:1: update: oops","state":"{\"lap\":2}","platform":"windows","engine":"0.4.0"})");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");

    // Gone and back with the same text: a second report.
    sys::clear_problem("mod racer");
    // The panel must draw once without the problem to forget its report. Without this frame the
    // same text would count as the error already sent.
    frame();
    sys::log_problem("mod racer", (racer / "mod.rn").string() + ":1: update: oops");
    frames_until("Its maker has been sent a report.");
    EXPECT_EQ(reports_sent().size(), 2u);
}

// Goes through three situations in turn with the same copy: a refused report, a signed-out user
// and the maker's own account. Each ends by clearing the problem and drawing a frame, so the next
// one starts with no report entry.
TEST_F(ErrorPanelReports, AFailedReportKeepsItsTextAndSomeReportsCannotBeMade) {
    running.push_back({"racer", racer, racer / "mod.rn", rune::Value::unit()});
    api.reply({500, {}, R"({"error":"reports are closed"})"});
    sys::log_problem("mod racer", "boom");
    const std::vector<std::string> labels = frames_until("A report to its maker couldn't be sent.");
    EXPECT_THAT(labels, Contains("A report to its maker couldn't be sent."));
    ASSERT_EQ(state.reports.size(), 1u);
    const auto* failed = std::get_if<app::ReportState::Failed>(&state.reports.begin()->second.state);
    ASSERT_NE(failed, nullptr);
    // The text from the server's error reply is kept in the state, while the panel's label only
    // says that sending failed.
    EXPECT_THAT(failed->error, testing::HasSubstr("reports are closed"));
    ASSERT_EQ(reports_sent().size(), 1u);
    // A mod whose state is the unit value still sends one, written as the JSON text null.
    EXPECT_EQ(reports_sent()[0].body, R"({"message":"boom","state":"null","platform":"windows","engine":"0.4.0"})");
    sys::clear_problem("mod racer");
    frame();

    // Signed out: the copy is not reported.
    editor.cloud.token.reset();
    editor.cloud.account.reset();
    sys::log_problem("mod racer", "boom");
    // Without an account the panel still hides the technical text, but gives advice where it would
    // otherwise speak of a report.
    EXPECT_THAT(frame(), Contains("Try opening it again, or check for an update."));
    EXPECT_TRUE(std::holds_alternative<app::ReportState::NotSent>(state.reports.begin()->second.state));
    sys::clear_problem("mod racer");
    frame();

    // The maker's own copy is local: no report, full text.
    editor.cloud.token = "tok";
    // The account name now matches the publisher in the link file, and this alone makes the same
    // folder count as the user's own.
    editor.cloud.account = protocol::Account{"zoe", "zoe"};
    sys::log_problem("mod racer", "boom again");
    EXPECT_THAT(frame(), Contains("Fix and save to reload"));
    // Still the one report from the first part; neither the signed-out user nor the maker added
    // another.
    EXPECT_EQ(reports_sent().size(), 1u);
}

// A published mod that really fails in `update`, run by the mod manager.
TEST(ErrorReportRun, AModFailingInUpdateIsReportedToItsProjectOnce) {
    ModHost host;
    // The list in update is empty, so reading index 3 fails each time it runs, while init succeeds
    // and leaves a state to report.
    host.write_mod("@studio/racer/mod.rn", "pub fn init() { #{lap: 2} }\npub fn update(dt, state) { let v = []; v[3] }\n");
    const std::filesystem::path racer = host.root / "mods/@studio/racer";
    ApiServer api;
    api.reply({204, {}, ""});
    // Follows the writing of the mod and comes before the host starts, so the mod already has its
    // link file when it is first run.
    publish(racer, api.url());
    host.start();
    host.runner->switch_experience(host.world, "@studio/racer");
    for (int i = 0; i < 3; ++i) host.frame();
    const std::string tag = "mod @studio/racer";
    // Without a logged problem the wait below would run its full two seconds and fail for a reason
    // that is hard to see.
    ASSERT_NE(ModHost::problem(tag), "") << "the fixture must fail in update";

    editor::Editor editor{host.root / "mods"};
    editor.cloud.server = api.url();
    editor.cloud.token = "tok";
    editor.cloud.account = protocol::Account{"id-ada", "ada"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    app::ErrorPanelState panel;
    const auto frame = [&] {
        return frame_labels(gui, [&] {
            // Passes the real mod manager where the fixture tests pass a hand-made list of running
            // mods.
            app::error_panel(panel, ui::gui::GuiContext::current(), {0, 0, 1000, 700}, editor, *host.runner, host.root / "mods");
        });
    };
    std::vector<std::string> labels = frame();
    for (int i = 0; i < 200 && !std::ranges::count(labels, "Its maker has been sent a report."); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The game goes on while the report is under way, so the mod may fail again in every
        // round; the count at the end must still be one.
        host.frame();
        labels = frame();
    }
    EXPECT_THAT(labels, testing::Contains("Its maker has been sent a report."));
    int reports = 0;
    for (const SeenRequest& request : api.requests()) {
        if (request.path != "/api/v1/projects/p1/revisions/r1/errors") continue;
        ++reports;
        EXPECT_THAT(request.body, testing::HasSubstr(R"("platform":"windows","engine":"0.4.0"})"));
        // Neither the message nor the state may give away where the user's folder is.
        EXPECT_THAT(request.body, testing::Not(testing::HasSubstr(racer.string()))) << "paths read relative to the mod";
    }
    EXPECT_EQ(reports, 1);
    // This test has no TearDown to clear the problem for the tests after it.
    sys::clear_problem(tag);
}

TEST(LogBox, RowsAreCutToTheViewAndTheTitleGoesFirst) {
    // With cells of 8 by 16, 48 columns take 384 of the 416 wide and 29 rows take 464 of the 500
    // high; the rest is left free. A view that is too small, or NaN, gives 10 columns and no rows.
    EXPECT_EQ(app::log_box_fit(416, 500, {8, 16}), std::pair(size_t(48), size_t(29)));
    EXPECT_EQ(app::log_box_fit(40, 32, {8, 16}), std::pair(size_t(10), size_t(0)));
    EXPECT_EQ(app::log_box_fit(NAN, NAN, {8, 16}), std::pair(size_t(10), size_t(0)));

    const std::vector<sys::LogLine> lines = {{true, std::string(300, 'e')}, {false, ""}, {false, "\u00e9\u00e9\u00e9"}};
    const std::vector<app::LogBoxRow> rows = app::log_box_rows(lines, 48, 100);
    // The title, then 300 characters in rows of 48, which is six full rows and one of 300 - 288 =
    // 12, then one row for the empty line and one for the accented text.
    ASSERT_EQ(rows.size(), 1u + 7u + 1u + 1u);
    EXPECT_EQ(rows[0], (app::LogBoxRow{"Log (F1 to hide)", false, true}));
    for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(rows[i], (app::LogBoxRow{std::string(48, 'e'), true, false}));
    EXPECT_EQ(rows[7], (app::LogBoxRow{std::string(12, 'e'), true, false}));
    EXPECT_EQ(rows[8].text, "");
    // With two columns, three characters make a row of two and a row of one. Cutting by bytes
    // would break after each single character's two bytes.
    EXPECT_EQ(app::log_box_rows(lines, 2, 100).back().text, "\u00e9") << "characters, not bytes";

    const std::vector<app::LogBoxRow> fitted = app::log_box_rows(lines, 48, 3);
    // Ten rows do not fit into three, and the title is among those given up. With no room at all
    // the result is empty.
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_FALSE(fitted[0].title);
    EXPECT_TRUE(app::log_box_rows(lines, 48, 0).empty());
}

TEST(MainMenu, WidthsItemsAndFocus) {
    // The full width is 260, or 520 for the Mods page, and a narrower window gets its own width
    // less 20: 220 gives 200 and 300 gives 280.
    EXPECT_EQ(app::main_menu_width(1000), 260);
    EXPECT_EQ(app::main_menu_width(220), 200);
    EXPECT_EQ(app::mods_page_width(1200), 520);
    EXPECT_EQ(app::mods_page_width(300), 280);

    TempFolder folder;
    editor::Editor editor(folder.path());
    std::optional<std::string> request;
    // The menu reports choices by writing to these variables, so they have to outlive each frame
    // it is drawn in.
    bool log_shown = false, keyboard = false, full_request = false, mods_page = false, quit = false, close = false;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    // The focus flag is passed by reference because the menu clears it once its first item has
    // taken the focus.
    auto menu = [&](bool at_home, bool keyboard_available, bool& focus_first) {
        return frame_labels(gui, [&] {
            ImGui::Begin("app_menu");
            app::main_menu(ui::gui::GuiContext::current(), {focus_first, at_home, request, close, editor, log_shown, keyboard,
                                                            keyboard_available, false, full_request, mods_page, quit});
            ImGui::End();
        });
    };
    bool focus = true;
    std::vector<std::string> labels = menu(true, false, focus);
    EXPECT_THAT(labels, Not(Contains("Home")));
    EXPECT_THAT(labels, Not(Contains("Keyboard")));
    EXPECT_THAT(labels, Contains("Sign in"));
    EXPECT_THAT(labels, Contains("Text size"));
    EXPECT_FALSE(focus) << "the first item took the focus";
    EXPECT_THAT(std::vector(labels.begin(), labels.begin() + 3), ElementsAre("Morvic", "Editor", "Log"));

    // The account alone is enough for the menu to replace "Sign in" with the name; no token is
    // needed.
    editor.cloud.account = protocol::Account{"id-ana", "ana"};
    labels = menu(false, true, focus);
    EXPECT_THAT(labels, Contains("Home"));
    EXPECT_THAT(labels, Contains("Keyboard"));
    EXPECT_THAT(labels, Contains("Account (@ana)"));
    // Drawing the menu must not ask for it to be closed while nothing has been chosen.
    EXPECT_FALSE(close);
}

// The experience's name appears in both texts, but in workspace mode it is named as the one that
// allows mods to run.
TEST(ModsPage, ExplanationFollowsWorkspaceMode) {
    EXPECT_EQ(app::mods_page_explanation(false, "home"),
              "Here: runs in this experience (home). Always: runs in every experience.");
    EXPECT_EQ(app::mods_page_explanation(true, "home"),
              "Workspace mode: only @morvic tools and mods allowed by home can run.");
}

// The editor and the tool panels keep the keys from the game; the game view says so.
TEST(FrameBody, TheGameViewSaysWhereKeysGoWhileTheyGoElsewhere) {
    // The editor's hint wins when a panel is open too. An open menu or a page over the game leaves
    // no hint, as the third and last flags show.
    struct Case {
        bool editor, panel, menu, covered;
        std::optional<std::string_view> hint;
    } cases[] = {
        {true, false, false, false, "Keys go to the editor \u00B7 F2 closes it to play"},
        {true, true, false, false, "Keys go to the editor \u00B7 F2 closes it to play"},
        {false, true, false, false, "Keys go to the open panel \u00B7 close it to play"},
        {false, false, false, false, std::nullopt},  // the game has them
        {true, false, true, false, std::nullopt},    // the menu is in front
        {false, true, false, true, std::nullopt},    // a page hides the game
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::keys_elsewhere_hint(c.editor, c.panel, c.menu, c.covered), c.hint)
            << c.editor << c.panel << c.menu << c.covered;
}

TEST(FrameBody, ViewRectangleAndSpotlight) {
    // A rectangle that lies inside the window comes back unchanged.
    EXPECT_EQ(sys::view_rect({0, 0, 1280, 720}, {20, 10, 1260, 700}), (sys::Rect{20, 10, 1260, 700}));
    // The other edges are clipped to the window: left 20 rises to 100 and right 1260 falls to 600.
    // The NaN top takes the window's own 50, while the bottom of 300 is inside and stays.
    EXPECT_EQ(sys::view_rect({100, 50, 600, 400}, {20, NAN, 1260, 300}), (sys::Rect{100, 50, 600, 300}));
    const sys::Rect target{100, 200, 150, 220};
    float least = INFINITY, most = -INFINITY;
    // Steps finely through 3.2 seconds so that the smallest and largest padding seen come within
    // 0.001 of the true extremes, 1.5 and 6.5.
    for (double t = 0; t < 3.2; t += 0.01) {
        const sys::Rect o = sys::spotlight_outline(target, t);
        const float pad = target.min_x - o.min_x;
        // The outline has to grow evenly: the padding measured on the left must also be found on
        // the right and at the top.
        EXPECT_NEAR(o.max_x - target.max_x, pad, 1e-4);
        EXPECT_NEAR(target.min_y - o.min_y, pad, 1e-4);
        least = std::min(least, pad), most = std::max(most, pad);
    }
    EXPECT_NEAR(least, 1.5f, 1e-3);
    EXPECT_NEAR(most, 6.5f, 1e-3);
}
