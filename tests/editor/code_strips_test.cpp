// The code panel's tests and errors strips, and the tests toggle, in headless GUI frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <thread>

#include "code_panel_harness.h"
#include "editor/bar_controls.h"
#include "sys/log.h"

namespace {

// Checks the strips for tests and errors around the code view, and the toggle that opens the tests
// strip. The fixture sets up a folder mod and a one-file mod; the tests then place reports in the
// editor or log problems under a mod's source name, run frames and read the labels. Panel frames
// and toggle frames both replace the same output, so a lookup sees only the kind drawn last.
// Logged problems and test runs can outlive a test, so the destructor clears and stops them.
class CodeStrips : public ::testing::Test, public CodePanelHarness {
protected:
    CodeStrips() {
        // "alpha" has a folder of its own, while the folder of "one" is the mods folder itself.
        // Files next to one.rn therefore share its folder without belonging to it.
        editor.mods_list = {
            {"alpha", mods() / "alpha", mods() / "alpha/mod.rn", true, true, true, {}},
            {"one", mods(), mods() / "one.rn", false, true, true, {}},
        };
        // The tests panel is given the list here, so the list has to be filled first.
        editor.tests.refresh_mods(editor.mods_list, mods());
        editor.error_actions = {{"Explain", 0, {}}, {"Fix it", 0, {}}};
    }
    ~CodeStrips() override {
        sys::clear_problem("mod alpha");
        sys::clear_problem("mod beta");
        if (editor.tests.run) {
            // This copy is taken before the run is stopped. Once its use count falls to 1, no one
            // else holds the flag and the run has let go, so the harness and its folder can be
            // torn down.
            const auto stop = editor.tests.run->stop;
            editor::tests_panel::stop_test_run(editor.tests.run);
            while (stop.use_count() > 1) std::this_thread::yield();
        }
    }
    // The button reads "Stop" while a run is going on, so either label shows that the strip is
    // there.
    bool tests_strip() const { return shows("Run all") || shows("Stop"); }
    // A frame of the tests toggle alone, as the editor bar draws it.
    void toggle_frame() {
        time += 0.05;
        out = gui.run({width, height, 1, time, {}}, [&] {
            ImGui::Begin("bar");
            editor::tests_panel::tests_toggle(editor);
            ImGui::End();
        });
    }
};

TEST_F(CodeStrips, ShowOnlyForFilesOfAMod) {
    // With the strip switched on, only the file decides whether it appears.
    editor.tests.open = true;
    sys::log_problem("mod alpha", "alpha/mod.rn:1: expected `}`");
    sys::log_problem("mod one", "one.rn:1: expected `)`");
    struct Case {
        const char* file;
        bool strips;
        const char* problem;  // the one shown, if any
    };
    const Case cases[] = {
        {"alpha/mod.rn", true, "alpha/mod.rn:1: expected `}`"},
        {"alpha/ui/menu.rn", true, "alpha/mod.rn:1: expected `}`"},
        {"one.rn", true, "one.rn:1: expected `)`"},
        {"two.rn", false, nullptr},  // beside a one-file mod, not of it
        {"loose/notes.txt", false, nullptr},
    };
    for (const Case& c : cases) {
        open(c.file, "fn a() {}\n");
        frame();
        frame();
        EXPECT_EQ(tests_strip(), c.strips) << c.file;
        // "Copy" belongs to an error row, so it shows whether any problem is listed.
        EXPECT_EQ(shows("Copy"), c.problem != nullptr) << c.file;
        if (c.problem) {
            EXPECT_TRUE(shows(c.problem)) << c.file;
        }
    }
    // The fixture's destructor clears only alpha and beta, so this one has to go here.
    sys::clear_problem("mod one");
}

TEST_F(CodeStrips, ErrorRowsHoldCopyTheActionsAndOnlyThisModsProblems) {
    sys::log_problem("mod alpha", "alpha/mod.rn:3: nope");
    sys::log_problem("mod beta", "beta/mod.rn:1: not this one");
    open("alpha/mod.rn", "fn a() {}\n");
    frame();
    frame();
    EXPECT_FALSE(tests_strip()) << "the tests strip waits for its flag";
    EXPECT_FALSE(shows("beta/mod.rn:1: not this one"));
    const auto copy = centre("Copy"), explain = centre("Explain"), fix = centre("Fix it");
    EXPECT_LT(copy.first, explain.first);
    EXPECT_LT(explain.first, fix.first);
    click("Fix it");
    ASSERT_EQ(editor.error_action_runs.size(), 1u);
    // Index 1 is "Fix it", the second action set in the constructor; the source and message come
    // from the row that was clicked.
    EXPECT_EQ(editor.error_action_runs[0].action, 1u);
    EXPECT_EQ(editor.error_action_runs[0].source, "mod alpha");
    EXPECT_EQ(editor.error_action_runs[0].message, "alpha/mod.rn:3: nope");

    // Copy isn't taken from the action list, so it remains when the list is empty.
    editor.error_actions.clear();
    frame();
    EXPECT_TRUE(shows("Copy"));
    EXPECT_FALSE(shows("Explain"));
}

TEST_F(CodeStrips, TheTestsStripRunsAndTheToggleShowsTheTitle) {
    open("alpha/mod.rn", "fn a() {}\n");
    // A report with an error but no results is enough for the cross in the title.
    editor.tests.reports["alpha"] = {"alpha", {}, "expected `}`", 4, false};
    const auto toggle = [&] { toggle_frame(); };
    toggle();
    EXPECT_TRUE(shows("Tests \u2716"));
    EXPECT_EQ(node("Tests \u2716")->selected, false);

    editor.tests.open = true;
    frame();
    EXPECT_TRUE(shows("expected `}`"));
    EXPECT_TRUE(shows("Run on save"));
    click("Run on save");
    EXPECT_TRUE(editor.tests.run_on_save.contains("alpha"));
    click("Run all");
    ASSERT_TRUE(editor.tests.run);
    EXPECT_EQ(editor.tests.run->mod_name, "alpha");
    frame();
    EXPECT_TRUE(shows("Stop"));
    toggle();
    // The ellipsis of the running test takes the place of the cross, although the failed report
    // was there before.
    EXPECT_TRUE(shows("Tests \u2026"));
    EXPECT_EQ(node("Tests \u2026")->selected, true);
}

// The bar is aligned to the right: a toggle that grew with its badge would move the entries
// left of it under the pointer.
TEST_F(CodeStrips, TheTestsToggleKeepsItsWidthAsItsBadgeArrives) {
    open("alpha/mod.rn", "fn a() {}\n");
    std::vector<scripting::TestResult> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({"tests::t" + std::to_string(i), "", {}, {}, {}, {}, {}, 1});
    // The first round has no report, so the width of the bare "Tests" is the measure for the two
    // titles with a badge.
    std::optional<float> width_before;
    for (const auto& [report, title] : std::vector<std::pair<std::optional<scripting::TestRun>, std::string>>{
             {std::nullopt, "Tests"},
             {scripting::TestRun{"alpha", {}, "expected `}`", 4, false}, "Tests \u2716"},
             {scripting::TestRun{"alpha", twelve, {}, 4, false}, "Tests \u2714 12"}}) {
        if (report) editor.tests.reports["alpha"] = *report;
        toggle_frame();
        toggle_frame();
        ASSERT_TRUE(node(title)) << title;
        const auto& b = *node(title)->bounds;
        if (!width_before) width_before = b[2] - b[0];
        EXPECT_FLOAT_EQ(b[2] - b[0], *width_before) << title;
    }
}

TEST_F(CodeStrips, ResultRowsListFailuresFirstAndFillTheSlots) {
    open("alpha/tests.rn", "#[test]\nfn a() {}\n#[test]\nfn b() {}\n");
    // The passing test is put first in the report, so the order of the rows can't come from the
    // report. Times are rounded: 1.4 shows as 1 ms, 2.6 as 3 ms and the total of 12.3 as 12 ms.
    scripting::TestResult ok{"tests::a", "said hi\n", mods() / "alpha/tests.rn", 1, {}, {}, {}, 1.4};
    scripting::TestResult bad{"tests::b", "", mods() / "alpha/tests.rn", 3, "Panicked: no", mods() / "alpha/tests.rn",
                              4, 2.6};
    editor.tests.reports["alpha"] = {"alpha", {ok, bad}, {}, 12.3, false};
    editor.tests.open = true;
    frame();
    frame();
    EXPECT_TRUE(shows("1 passed, 1 failed \u00b7 12 ms"));
    const auto failed = centre("tests::b, failed, 3 ms"), passed = centre("tests::a, passed, 1 ms");
    EXPECT_LT(failed.second, passed.second);
    EXPECT_TRUE(shows("tests.rn:4"));
    EXPECT_TRUE(shows("Panicked: no"));
    EXPECT_TRUE(shows("said hi"));

    click("tests.rn:4");
    EXPECT_EQ(editor.tests.goto_request, (editor::GotoTarget{mods() / "alpha/tests.rn", 4}));
    frame();
    EXPECT_FALSE(editor.tests.goto_request) << "taken by the code view of that file";
    EXPECT_EQ(editor.tests.gutter_tests("alpha", mods() / "alpha/tests.rn", "\n\n\n\n\n").at(4).glyph, "\u25CF");

    // This starts a real run, which the fixture's destructor stops and waits for.
    click("Run tests::b");
    ASSERT_TRUE(editor.tests.run);
}

}  // namespace
