// The tests panel over real runs of small fixture mods on its worker thread, and over crafted
// reports where a case needs a report no script gives.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor/tests_panel.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using editor::Clock;
using editor::TestsPanel;

const fs::path kFixtures = fs::path(MORVIC_TEST_FIXTURES) / "tests_panel";

// A mods folder holding copies of fixture mods, with the panel's targets over them.
struct PanelOverMods {
    TempFolder root;
    TestsPanel panel;

    fs::path mods() const { return root / "mods"; }
    fs::path folder(std::string_view mod) const { return mods() / mod; }

    // Registers the target by hand, as a folder mod with `mod.rn` as its main script. Each name
    // can be added once: the copy has no overwrite option and fails on files that are already
    // there.
    void add(std::string_view name, std::string_view fixture) {
        fs::create_directories(mods());
        fs::copy(kFixtures / fixture, folder(name), fs::copy_options::recursive);
        panel.targets[std::string(name)] =
            scripting::TestTarget{std::string(name), folder(name), folder(name) / "mod.rn", mods(), true};
    }

    // Frames until the run in flight has reported (or 20 s have passed).
    void finish_run() {
        // Sleeping alone would never end this loop: `update` is what takes the worker's report in
        // and clears `run`.
        for (auto until = Clock::now() + 20s; panel.run && Clock::now() < until;) {
            std::this_thread::sleep_for(5ms);
            panel.update(Clock::now());
        }
        // A fatal check inside a helper returns from the helper only, so the calling test goes on
        // after a failure here.
        ASSERT_FALSE(panel.run) << "the run never reported";
    }

    std::string title(const std::string& mod) const { return editor::tests_panel::tests_tab_title(panel, mod).text; }
};

// Waits for a worker that was stopped or replaced: it lets go of its stop flag when it ends.
void wait_for_worker(const std::shared_ptr<std::atomic<bool>>& stop) {
    // The caller's own copy counts as one, so a count of 1 means that both the panel and the
    // worker have let go. The parameter is a reference so that it adds no count of its own.
    for (auto until = Clock::now() + 20s; stop.use_count() > 1 && Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(stop.use_count(), 1) << "the worker never ended";
}

// A result has no flag for passing: a set message marks a failure, and a passed test has none.
scripting::TestResult result(std::string name, bool passed, double ms) {
    scripting::TestResult r;
    r.name = std::move(name);
    if (!passed) r.message = "no";
    r.ms = ms;
    return r;
}

// Runs a crafted report through the panel's worker, as a run of the test runner would come back.
void deliver(TestsPanel& panel, scripting::TestRun report) {
    scripting::TestTarget target{report.name, "/m", "/m/mod.rn", "/", true};
    // No test name is passed, whatever the report holds. Where a delivered report is merged into
    // an older one, that follows from the report itself and not from what was asked for.
    editor::tests_panel::spawn_test_run(panel.run, target, std::nullopt,
                                        [report](const auto&, const auto&, const auto&) { return report; });
    // Nothing is asserted after the loop, so a report that never came would show up in the
    // caller's next checks.
    for (auto until = Clock::now() + 20s; panel.run && Clock::now() < until;) panel.update();
}

TEST(TestsPanel, AFullRunMarksTheGutterAndAOneTestRunMergesIntoIt) {
    PanelOverMods mods;
    mods.add("scores", "scores");
    mods.panel.run_tests("scores", std::nullopt);
    EXPECT_EQ(mods.title("scores"), "Tests \u2026");
    mods.finish_run();

    const editor::tests_panel::Title title = editor::tests_panel::tests_tab_title(mods.panel, "scores");
    EXPECT_EQ(title.text, "Tests \u2716 1");
    EXPECT_EQ(title.color, editor::kTestFailed);
    // A copy, because the one-test run further down changes the stored report and its time is
    // compared with this one.
    const scripting::TestRun full = mods.panel.reports.at("scores");
    ASSERT_EQ(full.results.size(), 2u);

    const fs::path tests_file = mods.folder("scores") / "tests.rn";
    const std::string text = base::read_file(tests_file).value();
    const editor::GutterMarks marks = mods.panel.gutter_tests("scores", tests_file, text);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks.at(1).glyph, "\u2714");
    EXPECT_EQ(marks.at(1).color, editor::kTestPassed);
    EXPECT_EQ(marks.at(1).test_name, "tests::doubles_two");
    EXPECT_EQ(marks.at(6).glyph, "\u2716");
    EXPECT_EQ(marks.at(6).test_name, "tests::doubles_three");
    EXPECT_EQ(marks.at(9).glyph, "\u25CF");  // the failed assertion
    // The assertion's mark names no test, unlike the two marks on test lines.
    EXPECT_FALSE(marks.at(9).test_name);
    // The main script holds no test; its marks are none.
    EXPECT_TRUE(mods.panel.gutter_tests("scores", mods.folder("scores") / "mod.rn", "pub fn init() {}").empty());

    mods.panel.run_tests("scores", "tests::doubles_two");
    mods.finish_run();
    // The rerun test takes the place of its old result, so there are still two, in the order of
    // the full run. The failure of the test that was not rerun still counts in the title.
    const scripting::TestRun& merged = mods.panel.reports.at("scores");
    ASSERT_EQ(merged.results.size(), 2u);
    EXPECT_EQ(merged.results[0].name, "tests::doubles_two");
    EXPECT_EQ(merged.results[1].name, "tests::doubles_three");
    EXPECT_EQ(merged.total_ms, full.total_ms);
    EXPECT_EQ(mods.title("scores"), "Tests \u2716 1");
}

TEST(TestsPanel, StopKeepsTheOldReportAndStartingAnotherModStopsTheFirst) {
    PanelOverMods mods;
    mods.add("scores", "scores");
    mods.add("runaway", "runaway");
    mods.panel.run_tests("scores", std::nullopt);
    mods.finish_run();
    // The total time serves as a fingerprint of the report: a second full run would hardly take
    // exactly as long, so an equal value means the first report was kept.
    const double kept_ms = mods.panel.reports.at("scores").total_ms;

    mods.panel.run_tests("scores", std::nullopt);
    // The flag is copied before the stop, since `run` no longer leads to it afterwards and the
    // test still has to wait for that worker to end.
    const auto stop = mods.panel.run->stop;
    editor::tests_panel::stop_test_run(mods.panel.run);
    // The old title is back at once, with no `update` in between and without waiting for the
    // worker to end.
    EXPECT_EQ(mods.title("scores"), "Tests \u2716 1");
    wait_for_worker(stop);
    // Called after the worker has ended, so that anything it still sent would be taken in now and
    // spoil the check that follows.
    mods.panel.update();
    EXPECT_EQ(mods.panel.reports.at("scores").total_ms, kept_ms);

    // A's first test runs a while; B's start stops A before its next test.
    mods.panel.run_tests("runaway", std::nullopt);
    const auto first = mods.panel.run->stop;
    // Starting a second mod replaces the run in flight, so `first` had to be taken before this
    // line.
    mods.panel.run_tests("scores", "tests::doubles_two");
    // The replaced mod has no report and is no longer running, so its title goes back to the bare
    // word.
    EXPECT_EQ(mods.title("runaway"), "Tests");
    EXPECT_EQ(mods.title("scores"), "Tests \u2026");
    mods.finish_run();
    wait_for_worker(first);
    mods.panel.update();
    EXPECT_FALSE(mods.panel.reports.contains("runaway"));
    EXPECT_EQ(mods.panel.reports.at("scores").total_ms, kept_ms);  // merged
}

// The fixture's two tests fail in ways that could take the runner down with them, a loop without
// end and endless recursion. Each must yield its own result, so the first must not keep the second
// from running.
TEST(TestsPanel, RunawayTestsComeBackAsFailuresOfTheirOwn) {
    PanelOverMods mods;
    mods.add("runaway", "runaway");
    mods.panel.run_tests("runaway", std::nullopt);
    const auto started = Clock::now();
    mods.panel.update();
    EXPECT_LT(Clock::now() - started, 100ms);  // the frame never waits for the run
    mods.finish_run();
    const scripting::TestRun& report = mods.panel.reports.at("runaway");
    ASSERT_EQ(report.results.size(), 2u);
    EXPECT_EQ(report.results[0].message, "ran too long: is there a loop that never ends?");
    // The next line reads through the message, so an empty one has to end the test here.
    ASSERT_TRUE(report.results[1].message);
    EXPECT_TRUE(report.results[1].message->starts_with("Stack overflow")) << *report.results[1].message;
    EXPECT_EQ(mods.title("runaway"), "Tests \u2716 2");
}

TEST(TestsPanel, AWorkerThatDiesReportsThatTheRunStoppedUnexpectedly) {
    TestsPanel panel;
    scripting::TestTarget target{"hop", "/m", "/m/mod.rn", "/", true};
    // The runner throws on the worker thread, where an exception that nobody catches would end the
    // whole program. It has to come back as a report with a run error instead.
    editor::tests_panel::spawn_test_run(panel.run, target, std::nullopt,
                                        [](const auto&, const auto&, const auto&) -> scripting::TestRun {
                                            throw std::runtime_error("fault inside the runner");
                                        });
    for (auto until = Clock::now() + 20s; panel.run && Clock::now() < until;) panel.update();
    ASSERT_TRUE(panel.reports.contains("hop"));
    EXPECT_EQ(panel.reports.at("hop").error, "the test run stopped unexpectedly");
    // The cross carries no number because the run itself failed and there are no failed tests to
    // count.
    EXPECT_EQ(editor::tests_panel::tests_tab_title(panel, "hop").text, "Tests \u2716");
}

TEST(TestsPanel, ReportsReplaceOrMergeAndTitleThem) {
    TestsPanel panel;
    using editor::tests_panel::tests_tab_title;
    // Without a mod, or for a mod that has no report, the title is the plain word.
    EXPECT_EQ(tests_tab_title(panel, std::nullopt).text, "Tests");
    EXPECT_EQ(tests_tab_title(panel, "m").text, "Tests");

    // The braces give the name, the results, the run error, the total time and whether the run was
    // stopped.
    deliver(panel, {"m", {}, "expected `}`", 3, false});
    EXPECT_EQ(tests_tab_title(panel, "m").text, "Tests \u2716");
    // A one-test run after a run error is taken whole.
    deliver(panel, {"m", {result("tests::a", true, 2)}, {}, 5, false});
    // There were no results worth keeping beside an error, so the time is this report's own 5 and
    // not the earlier 3.
    EXPECT_EQ(panel.reports.at("m").total_ms, 5);
    EXPECT_EQ(tests_tab_title(panel, "m").text, "Tests \u2714 1");
    // One new test is appended; the total time stays the full run's.
    deliver(panel, {"m", {result("tests::b", false, 1)}, {}, 9, false});
    ASSERT_EQ(panel.reports.at("m").results.size(), 2u);
    // Still 5, not the 9 of the report just merged in.
    EXPECT_EQ(panel.reports.at("m").total_ms, 5);
    // One test passed and one failed: as soon as there is a failure the title counts failures and
    // drops the number of passes.
    EXPECT_EQ(tests_tab_title(panel, "m").text, "Tests \u2716 1");
    // A stopped run's report is never shown.
    deliver(panel, {"m", {}, {}, 1, true});
    // This report has no results either, just like the next one, which does empty the list. The
    // stopped flag alone makes the difference.
    EXPECT_EQ(panel.reports.at("m").results.size(), 2u);
    // A full run without tests replaces everything.
    deliver(panel, {"m", {}, {}, 1, false});
    EXPECT_TRUE(panel.reports.at("m").results.empty());
    EXPECT_EQ(tests_tab_title(panel, "m").text, "Tests");
    EXPECT_FALSE(tests_tab_title(panel, "m").color);

    // A run that is only scheduled already shows the dots, though no worker has been started.
    panel.pending_runs["m"] = Clock::now();
    EXPECT_EQ(tests_tab_title(panel, "m").text, "Tests \u2026");
}

TEST(TestsPanel, GutterNamesFollowTheTestsFileAndTheFunctionLine) {
    TestsPanel panel;
    // The files are never opened, since the text is passed in. "m" is a folder mod. "one" is a
    // single file whose folder is the shared mods folder, so its names must come from the script
    // and not from that folder.
    panel.targets["m"] = scripting::TestTarget{"m", "/mods/m", "/mods/m/mod.rn", "/mods", true};
    panel.targets["one"] = scripting::TestTarget{"one", "/mods", "/mods/one.rn", "/mods", false};
    // Two outcomes must be kept apart: a line listed with an empty name has a mark that belongs to
    // no known test, while an empty map means that the line gets no mark at all.
    struct Case {
        std::optional<std::string> mod;
        fs::path path;
        std::string text;
        std::map<std::size_t, std::optional<std::string>> names;  // lines with a mark
    };
    const std::string t = "#[test]\nfn t() {}\n";
    // The prefix follows the path within the mod: `ui/menu.rn` gives `ui::menu::`, a `mod.rn` in a
    // subfolder takes the folder's name, and the main script adds nothing. A file outside the mod,
    // or no mod at all, still gets a mark but no name. The later rows show how strict the search
    // is: one space after `fn`, plain `pub` only, and nothing else on the attribute's line.
    const Case cases[] = {
        {"m", "/mods/m/tests.rn", t, {{1, "tests::t"}}},
        {"m", "/mods/m/tests/mod.rn", t, {{1, "tests::t"}}},
        {"m", "/mods/m/mod.rn", t, {{1, "t"}}},
        {"m", "/mods/m/ui/menu.rn", t, {{1, "ui::menu::t"}}},
        {"m", "/elsewhere/tests.rn", t, {{1, std::nullopt}}},
        {std::nullopt, "/mods/m/tests.rn", t, {{1, std::nullopt}}},
        {"one", "/mods/one.rn", t, {{1, "t"}}},
        // A blank line, then a public function; the name ends at the first other character.
        {"m", "/mods/m/tests.rn", "  #[test]  \n\n    pub fn spawns_één(x) {}\n", {{1, "tests::spawns_één"}}},
        // Three lines at most, and the first with a name ends the search.
        {"m", "/mods/m/tests.rn", "#[test]\n//\n//\n//\nfn late() {}\n", {}},
        {"m", "/mods/m/tests.rn", "#[test]\n// a\nfn first() {}\nfn second() {}\n", {{1, "tests::first"}}},
        {"m", "/mods/m/tests.rn", "#[test]\npub(crate) fn t() {}\n", {}},
        {"m", "/mods/m/tests.rn", "#[test]\nfn  t() {}\n", {}},
        {"m", "/mods/m/tests.rn", "#[test] // slow\nfn t() {}\n", {}},
        {"m", "/mods/m/tests.rn", "#[test]\nfn () {}\n", {}},
    };
    for (const Case& c : cases) {
        const editor::GutterMarks marks = panel.gutter_tests(c.mod, c.path, c.text);
        std::map<std::size_t, std::optional<std::string>> names;
        // No report was ever delivered to this panel, so each mark is the one for a test that has
        // not run. The lines are gathered into a map to compare whole sets, which also catches a
        // mark too many.
        for (const auto& [line, mark] : marks) {
            EXPECT_EQ(mark.glyph, "\u25B6");
            EXPECT_EQ(mark.color, editor::kTestNotRun);
            names[line] = mark.test_name;
        }
        EXPECT_EQ(names, c.names) << c.path << "\n" << c.text;
    }
}

TEST(TestsPanel, AJumpWaitsForItsFileAndFlashesForTwoSeconds) {
    TestsPanel panel;
    const auto now = Clock::now();
    panel.goto_request = editor::GotoTarget{"/mods/m/tests.rn", 12};
    // A request for another file is left in place for the view that shows the right one.
    EXPECT_FALSE(panel.take_goto_for("/mods/m/mod.rn", 10, now));
    // Paths are compared as written: a spelling with an extra `.` does not match and does not use
    // up the request either.
    EXPECT_EQ(panel.take_goto_for("/mods/m/./tests.rn", 10, now), std::nullopt);
    EXPECT_EQ(panel.take_goto_for("/mods/m/tests.rn", 10, now), 80.0f);
    // Taken once and gone, so a later frame does not scroll back again.
    EXPECT_FALSE(panel.goto_request);
    // Twenty blank lines hold no test, so the only mark that can appear is the flash itself. The
    // time is passed in, and the two seconds need no waiting: the mark is there after 1.9 s and
    // gone at exactly 2 s.
    const std::string text(20, '\n');
    EXPECT_EQ(panel.gutter_tests("m", "/mods/m/tests.rn", text, now + 1900ms).at(12).glyph, "\u203A");
    EXPECT_TRUE(panel.gutter_tests("m", "/mods/m/tests.rn", text, now + 2s).empty());
    panel.goto_request = editor::GotoTarget{"/mods/m/tests.rn", 3};
    EXPECT_EQ(panel.take_goto_for("/mods/m/tests.rn", 10, now), 0.0f);
}

// The watch over a test clock: `at` is the time since the panel was made.
struct Watch : PanelOverMods {
    // The base part is built first, so the panel's own starting time can be read here. Times given
    // to `at` are counted from it.
    Clock::time_point start = panel.last_watch_check;
    void at(std::chrono::milliseconds since) { panel.update(start + since); }
    // Writes the file and then pushes its time forward, so the edit counts as newer however fast
    // the test runs.
    void change(std::string_view rel) {
        root.write("mods/scores/" + std::string(rel), "// edit\n");
        touch(folder("scores") / rel);
    }
    // The hour puts an edit ahead of anything written by the real clock, and the growing count of
    // seconds puts each edit ahead of the one before. Two quick edits would otherwise share a time
    // on a file system with coarse stamps.
    static void touch(const fs::path& path) {
        static int edits = 0;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::hours(1) + std::chrono::seconds(++edits));
    }
};

TEST(TestsPanel, RunOnSaveStartsNeverRunModsAndWatchesOnlyVisibleFiles) {
    Watch w;
    w.add("scores", "scores");
    // The key switches run on save on, and the empty value means that no file time has been stored
    // yet.
    w.panel.run_on_save["scores"] = std::nullopt;
    w.at(400ms);
    EXPECT_TRUE(w.panel.pending_runs.empty());  // not yet half a second
    w.at(500ms);
    // There is no earlier report, so the first look schedules a run even though nothing was
    // edited.
    EXPECT_TRUE(w.panel.pending_runs.contains("scores"));
    w.at(1200ms);
    EXPECT_FALSE(w.panel.run);
    // A scheduled run starts 750 ms after it was noticed: seen at 500, it is still waiting at 1200
    // and due at 1250.
    w.at(1250ms);
    ASSERT_TRUE(w.panel.run);
    w.finish_run();

    // With a report, hidden names and folders never count.
    w.change(".notes.rn");
    fs::create_directories(w.folder("scores") / ".cache");
    w.change(".cache/big.rn");
    // Both hidden files carry newer times than anything else in the mod, and two looks still
    // schedule nothing.
    w.at(5000ms);
    w.at(10000ms);
    EXPECT_TRUE(w.panel.pending_runs.empty());
    w.change("extra.rn");
    w.at(10500ms);
    EXPECT_TRUE(w.panel.pending_runs.contains("scores"));
    // Switching it off forgets the pending run.
    w.panel.run_on_save.erase("scores");
    w.panel.pending_runs.erase("scores");
    // This is a full second after the change was noticed, so a run that was still scheduled would
    // have started.
    w.at(11500ms);
    EXPECT_FALSE(w.panel.run);
}

// A report stands for the files it ran on: once they change, only a full run of the new files
// shows counts again; the tests of one name alone do not.
TEST(TestsPanel, AReportOfFilesThatChangedSinceIsNoLongerShownAsTheTestsState) {
    Watch w;
    w.add("scores", "scores");
    // The start is given on the test clock, as the looks that follow are, and not taken from the
    // real time.
    w.panel.run_tests("scores", std::nullopt, w.start);
    w.finish_run();
    w.at(500ms);
    EXPECT_EQ(w.title("scores"), "Tests \u2716 1") << "nothing changed yet";
    // Only the time moves and the text stays the same, which is already enough for the report to
    // count as out of date.
    Watch::touch(w.folder("scores") / "tests.rn");
    w.at(1000ms);
    EXPECT_TRUE(w.panel.changed_since_run.contains("scores"));
    EXPECT_EQ(w.title("scores"), "Tests");
    // Run on save is not switched on for this mod, so a change only hides the counts and starts
    // nothing.
    EXPECT_TRUE(w.panel.pending_runs.empty()) << "it waits for a run";
    w.panel.run_tests("scores", "tests::doubles_two", w.start + 1000ms);
    w.finish_run();
    w.at(1500ms);
    // The merged report still holds a result from before the change, so one fresh test does not
    // bring the counts back.
    EXPECT_EQ(w.title("scores"), "Tests");
    // A full run covers the files as they are now and clears the mark.
    w.panel.run_tests("scores", std::nullopt, w.start + 5000ms);
    w.finish_run();
    w.at(5500ms);
    EXPECT_EQ(w.title("scores"), "Tests \u2716 1");
}

TEST(TestsPanel, ASaveThatComesDueTooSoonWaitsForItsTurn) {
    Watch w;
    w.add("scores", "scores");
    // The report is made by hand so that the mod does not count as never run, which would schedule
    // a run at the first look.
    w.panel.reports["scores"] = {"scores", {}, {}, 1, false};
    w.panel.run_on_save["scores"] = std::nullopt;
    w.at(500ms);  // the first look only stores the time: a report exists
    EXPECT_TRUE(w.panel.pending_runs.empty());
    w.change("mod.rn");
    w.at(1000ms);
    // The edit is noticed at 1000 and due 750 ms later.
    w.at(1750ms);
    ASSERT_TRUE(w.panel.run);
    EXPECT_EQ(w.panel.last_run_start, w.start + 1750ms);
    w.change("tests.rn");  // a second later
    w.at(2000ms);
    w.at(2500ms);
    w.at(2750ms);
    // The second edit has long passed its 750 ms, but two runs start at least 3 s apart: 1750 +
    // 3000 = 4750, so at 4740 it is still waiting.
    w.at(4740ms);
    EXPECT_TRUE(w.panel.pending_runs.contains("scores"));
    EXPECT_EQ(w.title("scores"), "Tests \u2026");
    w.at(4750ms);
    EXPECT_FALSE(w.panel.pending_runs.contains("scores"));
    EXPECT_EQ(w.panel.last_run_start, w.start + 4750ms);
    // Waits for the worker before `w`, which holds the folder the worker reads, goes out of scope.
    w.finish_run();
}

TEST(TestsPanel, ADueSaveWaitsWhileAnotherModRuns) {
    Watch w;
    w.add("scores", "scores");
    w.add("runaway", "runaway");
    // Started ten seconds before the test clock begins, so the 3 s between two runs are over and
    // only the other mod's run can hold the save back.
    w.panel.run_tests("runaway", std::nullopt, w.start - 10s);
    // Entered by hand as noticed at the start, so at 1000 it is already past its 750 ms.
    w.panel.pending_runs["scores"] = w.start;
    w.at(1000ms);
    EXPECT_EQ(w.panel.run->mod_name, "runaway");
    EXPECT_TRUE(w.panel.pending_runs.contains("scores"));
    const auto first = w.panel.run->stop;
    editor::tests_panel::stop_test_run(w.panel.run);
    // The same moment once more: nothing but the end of the other run has changed, and the waiting
    // one starts.
    w.at(1000ms);
    ASSERT_TRUE(w.panel.run);
    EXPECT_EQ(w.panel.run->mod_name, "scores");
    w.finish_run();
    wait_for_worker(first);
}

TEST(TestsPanel, TheWatchEndsInLinkLoopsAndCountsFilesOnly) {
    TempFolder root;
    fs::create_directories(root / "m/sub");
    root.write("m/mod.rn", "");
    // `m/sub/loop` leads back to `m`, and `m/back` enters `sub` a second time. A walk that
    // followed links without remembering where it had been would never return.
    fs::create_directory_symlink(root / "m", root / "m/sub/loop");
    fs::create_directory_symlink(root / "m/sub", root / "m/back");
    // Two hours ahead, so no time stamped while the folders and links were being made can be the
    // newest.
    const auto newest = fs::file_time_type::clock::now() + std::chrono::hours(2);
    fs::last_write_time(root / "m/mod.rn", newest);
    const scripting::TestTarget target{"m", root / "m", root / "m/mod.rn", root.path(), true};
    EXPECT_EQ(editor::tests_panel::newest_modified_time(target), newest);

    const scripting::TestTarget empty{"e", root / "nothing", root / "nothing/mod.rn", root.path(), true};
    // A folder that does not exist gives an empty time, not an error.
    EXPECT_FALSE(editor::tests_panel::newest_modified_time(empty));
    // For a one-file mod the script's own time is expected, although its folder is the whole
    // temporary root.
    const scripting::TestTarget single{"one", root.path(), root / "m/mod.rn", root.path(), false};
    EXPECT_EQ(editor::tests_panel::newest_modified_time(single), newest);
}

TEST(TestsPanel, IdentifiersAndPathParts) {
    using editor::tests_panel::path_parts;
    using editor::tests_panel::take_identifier;
    EXPECT_EQ(take_identifier("jumps_2() {"), "jumps_2");
    // Letters outside ASCII belong to the name, so it must not be cut in the middle of a
    // multi-byte character.
    EXPECT_EQ(take_identifier("größe<T>"), "größe");
    EXPECT_EQ(take_identifier("名前 x"), "名前");
    EXPECT_EQ(take_identifier("(x)"), "");
    EXPECT_EQ(take_identifier(""), "");

    using Parts = std::vector<std::string>;
    EXPECT_EQ(path_parts("tests/mod"), (Parts{"tests", "mod"}));
    EXPECT_EQ(path_parts("ui\\menu"), (Parts{"ui", "menu"}));
    // A leading separator becomes a part of its own, written as a backslash whichever kind was
    // used. The dots stay as they are: nothing is resolved here.
    EXPECT_EQ(path_parts("/mods/./m/../x"), (Parts{"\\", "mods", ".", "m", "..", "x"}));
    EXPECT_EQ(path_parts("C:\\mods\\m"), (Parts{"C:", "\\", "mods", "m"}));
    // Without a separator after the drive there is no root part, which keeps this apart from
    // `C:\m`.
    EXPECT_EQ(path_parts("C:m"), (Parts{"C:", "m"}));
    // Server and share form one part together, followed by the root.
    EXPECT_EQ(path_parts("\\\\server\\share\\m"), (Parts{"\\\\server\\share", "\\", "m"}));
    EXPECT_EQ(path_parts(""), Parts{});
}

TEST(TestsPanel, ARunOfAModWithoutATargetIsDropped) {
    TestsPanel panel;
    // Five seconds old, so the entry is past the 750 ms after which a scheduled run may start.
    panel.pending_runs["gone"] = Clock::now() - 5s;
    panel.run_tests("gone", std::nullopt);
    EXPECT_FALSE(panel.run);
    // The dropped run leaves no start time, so it cannot hold up the next real one, and the
    // scheduled entry is not used up.
    EXPECT_FALSE(panel.last_run_start);
    EXPECT_TRUE(panel.pending_runs.contains("gone"));
}

}  // namespace

namespace {

TEST(TestsPanel, AOneFileModRunsAsItWouldInTheGame) {
    TempFolder root;
    // A built-in one-file mod may call the editor module, as it may in a game.
    root.write("mods/@morvic/solo.rn",
               "pub fn init() {\n    #{}\n}\n\n#[test]\nfn reads_the_open_file() {\n"
               "    assert!(editor::file().is_none());\n}\n");
    const fs::path script = root / "mods/@morvic/solo.rn";
    TestsPanel panel;
    // Here the target comes from the mod list, not by hand. The script lies in a folder shared
    // with other mods of the same prefix, so the entry says that it is no folder mod.
    panel.refresh_mods({{"@morvic/solo", script.parent_path(), script, false, true, true, {}}}, root / "mods");
    panel.run_tests("@morvic/solo", std::nullopt);
    for (auto until = Clock::now() + 20s; panel.run && Clock::now() < until;) panel.update();
    const scripting::TestRun& report = panel.reports.at("@morvic/solo");
    // The streamed text is read only when the check fails, and then the error holds a value.
    ASSERT_FALSE(report.error) << *report.error;
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_FALSE(report.results[0].message) << *report.results[0].message;
    const std::string text = base::read_file(script).value();
    EXPECT_EQ(panel.gutter_tests("@morvic/solo", script, text).at(5).test_name, "reads_the_open_file");
}

}  // namespace
