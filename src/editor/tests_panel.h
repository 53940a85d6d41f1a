#pragma once
// The tests panel: each mod's last test report, the runs it starts on a worker thread (also
// by themselves when a watched mod's files change), the gutter marks and jumps it gives the
// code view, and the panel's title, toggle and body. Main thread only; the one link to the
// worker is the run in flight (editor/test_run.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "editor/mod_files.h"
#include "editor/palette.h"
#include "editor/test_run.h"
#include "scripting/modtest.h"
#include "ui/gui/style.h"

namespace editor {

class Editor;
using Clock = std::chrono::steady_clock;

// One mod of the file tree, with its folder's listing.
struct ModListEntry {
    std::string name;
    std::filesystem::path folder, script;
    bool is_folder = false, on = false, loaded = false;
    std::vector<DirEntry> contents;
};

// The first mod whose folder holds the file, when it is a folder mod or the file is its script.
std::optional<std::string> mod_of_file(const std::vector<ModListEntry>& mods, const std::filesystem::path& path);

// A file and line the code panel is to bring into view when it shows that file.
struct GotoTarget {
    std::filesystem::path path;
    std::uint64_t line = 0;
    bool operator==(const GotoTarget&) const = default;
};

// A mark in the code view's gutter; only a mark with a test's name offers to run it.
struct GutterMark {
    std::optional<std::string> test_name;
    std::string glyph;  // "●", "›", "▶", "✔" or "✖"
    ui::gui::Color32 color;
};
// One gutter mark per 1-based line.
using GutterMarks = std::map<std::size_t, GutterMark>;

inline constexpr ui::gui::Color32 kTestFailed = kDestructiveRed;
inline constexpr ui::gui::Color32 kTestPassed = kPositiveGreen;
inline constexpr ui::gui::Color32 kTestNotRun = kFaintGrey;

// A run asked for by the panel's widgets or the gutter: all tests (no name) or the one named.
using RunRequest = std::optional<std::optional<std::string>>;

struct TestsPanel {
    std::map<std::string, scripting::TestRun> reports;  // each mod's last report
    // Rebuilt from the mods list twice a second.
    std::map<std::string, scripting::TestTarget> targets;
    // The mods whose tests run when their files change, each with the newest file time seen.
    std::map<std::string, std::optional<std::filesystem::file_time_type>> run_on_save;
    std::map<std::string, Clock::time_point> pending_runs;  // changes noticed, waiting to run
    // Each mod's newest file time when its last full run started; a reported mod whose files
    // changed since is in `changed_since_run`, its report no longer speaking for its tests.
    std::map<std::string, std::optional<std::filesystem::file_time_type>> files_at_run;
    std::set<std::string> changed_since_run;
    std::optional<Clock::time_point> last_run_start;
    Clock::time_point last_watch_check = Clock::now();
    std::optional<std::tuple<std::filesystem::path, std::uint64_t, Clock::time_point>> jump_flash;
    std::optional<GotoTarget> goto_request;  // until the code view shows its file
    std::optional<tests_panel::TestRun> run;  // in flight
    bool open = false;

    // Once a frame, shown or not: takes a finished report, looks at the watched mods' files
    // and starts a run that came due.
    void update(Clock::time_point now = Clock::now());
    // All tests of the mod, or the one with that full name; nothing for a mod without a target.
    void run_tests(const std::string& mod, const std::optional<std::string>& test, Clock::time_point now = Clock::now());
    GutterMarks gutter_tests(const std::optional<std::string>& mod, const std::filesystem::path& path,
                             std::string_view text, Clock::time_point now = Clock::now()) const;
    // Takes the pending jump when it is to this file: the scroll offset that shows its line
    // as the fourth row.
    std::optional<float> take_goto_for(const std::filesystem::path& path, float row_height,
                                       Clock::time_point now = Clock::now());
    // The targets anew from the mods list.
    void refresh_mods(const std::vector<ModListEntry>& mods, const std::filesystem::path& mods_dir);
    bool running(std::string_view mod) const { return run && run->mod_name == mod; }
};

namespace tests_panel {

struct Title {
    std::string text;
    std::optional<ui::gui::Color32> color;
};
Title tests_tab_title(const TestsPanel& panel, const std::optional<std::string>& mod);
std::size_t failed_count(const scripting::TestRun& report);

// The "This mod's tests" entry of the editor's bar and "⋯" menu: flips the panel's open flag.
void tests_toggle(Editor& editor);

// The panel inside the code panel's strip: toolbar, separator and the scrolling body. The
// widgets only fill the request slots; the code panel acts on them.
void tests_region(TestsPanel& panel, const std::string& mod, RunRequest& run_request,
                  std::optional<GotoTarget>& jump);

// The longest prefix of letters, digits (Unicode alphabetic or numeric) and "_".
std::string take_identifier(std::string_view text);
// The path's components as text, Windows style: a drive or share prefix, "\" for a root,
// "." and ".." as they stand.
std::vector<std::string> path_parts(const std::filesystem::path& path);
// The newest last-write time of the mod's files, hidden names and folder links left out;
// none when no file could be read.
std::optional<std::filesystem::file_time_type> newest_modified_time(const scripting::TestTarget& target);

}  // namespace tests_panel
}  // namespace editor
