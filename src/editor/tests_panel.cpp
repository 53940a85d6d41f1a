// The tests panel's main-thread bookkeeping: reports, the run-on-save watch, due runs, gutter
// marks and jumps.
#include "editor/tests_panel.h"

#include <fmt/format.h>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/unicode.h"
#include "engine/world/script_access.h"

namespace editor {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The times add up: a save noticed at one check runs at the earliest 750 ms later, and later still
// while the last start is under 3 s ago. Each check walks the files of the mods concerned, which
// is why it does not happen every frame.
constexpr auto kWatchEvery = 500ms;
constexpr auto kSettle = 750ms;      // a change waits this long, so a burst of saves runs once
constexpr auto kRunsApart = 3s;      // runs on save start at most this often
constexpr auto kJumpShown = 2s;

// A result carries a message only when its test failed, so a missing message is the pass.
bool passed(const scripting::TestResult& result) { return !result.message; }

// A one-test run folds into the last full report, which keeps its own total time.
scripting::TestRun merged(std::optional<scripting::TestRun> old, scripting::TestRun fresh) {
    // The fresh report replaces the old one whole unless there is a usable old report and exactly
    // one new result; an error on either side leaves nothing to fold into.
    if (!old || fresh.error || fresh.results.size() != 1 || old->error) return fresh;
    scripting::TestResult& result = fresh.results.front();
    const auto same = std::ranges::find(old->results, result.name, &scripting::TestResult::name);
    // Replacing in place keeps the test's position in the report; a name not seen before goes to
    // the end.
    if (same != old->results.end()) *same = std::move(result);
    else old->results.push_back(std::move(result));
    // `*old` is an expression and not a plain local name, so without the move the whole report
    // would be copied.
    return std::move(*old);
}

// The test's name in the three lines after "#[test]": "fn name" after blanks and one "pub ".
std::optional<std::string> test_name_after(const std::vector<std::string_view>& lines, std::size_t attribute) {
    for (std::size_t i = attribute + 1; i < lines.size() && i <= attribute + 3; ++i) {
        std::string_view code = lines[i];
        // A blank line gives npos, and substr throws for a start past the end; clamped to the
        // size, it yields an empty view instead.
        code = code.substr(std::min(code.find_first_not_of(" \t\r\f\v"), code.size()));
        if (code.starts_with("pub ")) code.remove_prefix(4);
        // Other lines, such as a second attribute or a comment, are stepped over but use up one of
        // the three.
        if (!code.starts_with("fn ")) continue;
        std::string name = tests_panel::take_identifier(code.substr(3));
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

// The name a test not run yet will carry: bare in the main script, else the module path of
// its file inside the mod folder ("mod" files stand for their folder).
std::optional<std::string> derived_full_name(const scripting::TestTarget& target, const fs::path& path,
                                             const std::string& name) {
    if (path == target.entry) return name;
    if (!target.in_folder || !base::path_within(target.folder, path)) return std::nullopt;
    // For the name "adds", rules/score.rn gives "rules::score::adds" and rules/mod.rn gives
    // "rules::adds".
    std::vector<std::string> parts = tests_panel::path_parts(path.lexically_relative(target.folder).replace_extension());
    if (!parts.empty() && parts.back() == "mod") parts.pop_back();
    parts.push_back(name);
    return fmt::format("{}", fmt::join(parts, "::"));
}

// The "::" in front makes the match stop at a whole name: "adds" fits "rules::adds" but not
// "rules::readds".
bool names_test(const std::string& full, const std::string& name) {
    return full == name || full.ends_with("::" + name);
}

}  // namespace

std::optional<std::string> mod_of_file(const std::vector<ModListEntry>& mods, const fs::path& path) {
    for (const ModListEntry& mod : mods)
        if (base::path_within(mod.folder, path) && (mod.is_folder || path == mod.script)) return mod.name;
    return std::nullopt;
}

// Only the targets are rebuilt. Reports, watches and pending runs are keyed by mod name and stay,
// so code that goes from them to a target has to cope with finding none.
void TestsPanel::refresh_mods(const std::vector<ModListEntry>& mods, const fs::path& mods_dir) {
    targets.clear();
    for (const ModListEntry& mod : mods)
        targets.emplace(mod.name, scripting::TestTarget{mod.name, mod.is_folder ? mod.folder : mod.script, mod.script,
                                                        mods_dir, mod.is_folder});
}

void TestsPanel::run_tests(const std::string& mod, const std::optional<std::string>& test, Clock::time_point now) {
    const auto target = targets.find(mod);
    if (target == targets.end()) return;
    // The worker gets a copy of its own, because `targets` is cleared and refilled while a run may
    // still be going.
    scripting::TestTarget copy = target->second;
    // Only a full run renews every result, so only it resets the record of changes. The file time
    // is read before the worker starts, so a save made during the run still counts as a change.
    if (!test) {
        files_at_run.insert_or_assign(mod, tests_panel::newest_modified_time(copy));
        changed_since_run.erase(mod);
    }
    pending_runs.erase(mod);
    // Runs started by hand count too, so they also hold back the next run on save.
    last_run_start = now;
    // Spawning first stops whatever run is in the slot, also one of another mod.
    tests_panel::spawn_test_run(run, std::move(copy), test);
}

// The order matters: a finished report is taken first, which empties the run slot, then files are
// checked, and only then may a pending run start in the freed slot.
void TestsPanel::update(Clock::time_point now) {
    if (std::optional<scripting::TestRun> report = tests_panel::poll_test_run(run); report && !report->stopped) {
        // Copied now, since the report itself is moved away below.
        const std::string mod = report->name;
        std::optional<scripting::TestRun> old;
        if (auto it = reports.find(mod); it != reports.end()) {
            // The old report is moved out and its entry erased, so merged() can reuse its results
            // without copying them.
            old = std::move(it->second);
            reports.erase(it);
        }
        reports.insert_or_assign(mod, merged(std::move(old), std::move(*report)));
    }

    if (now - last_watch_check >= kWatchEvery) {
        last_watch_check = now;
        for (auto& [mod, stored] : run_on_save) {
            const auto target = targets.find(mod);
            if (target == targets.end()) continue;
            const std::optional<fs::file_time_type> newest = tests_panel::newest_modified_time(target->second);
            // Any difference counts, not just a later time, so deleting the newest file or
            // restoring an older one is noticed as well.
            if (newest == stored) continue;
            // Ticking "Run on save" stores no time. If the mod already has a report, the first
            // look only records the time; without a report it falls through and the first look
            // itself leads to a run.
            if (newest && !stored && reports.contains(mod)) {
                stored = newest;
                continue;
            }
            // Overwriting the time restarts the wait: changes noticed at 0 s and 0.5 s run once,
            // from 1.25 s on.
            pending_runs.insert_or_assign(mod, now);
            stored = newest;
        }
        // This covers every mod that had a full run, watched or not. A mod once marked is not
        // looked at again until its next full run clears the mark.
        for (const auto& [mod, at_run] : files_at_run) {
            const auto target = targets.find(mod);
            if (target == targets.end() || changed_since_run.contains(mod)) continue;
            if (tests_panel::newest_modified_time(target->second) != at_run) changed_since_run.insert(mod);
        }
    }

    // A due change that may not run yet stays pending, so code saved after the last run is
    // always tested in the end.
    if (last_run_start && now - *last_run_start < kRunsApart) return;
    for (const auto& [mod, noticed] : pending_runs) {
        if (now - noticed < kSettle) continue;
        // Starting now would stop another mod's run, so the change waits for it. A run of the same
        // mod is stopped and replaced, as it may be testing the code from before the save.
        if (run && run->mod_name != mod) continue;
        // run_tests erases this entry, so a reference to its key would dangle. For the same reason
        // the loop is left right after the call.
        const std::string due = mod;
        run_tests(due, std::nullopt, now);
        return;
    }
}

// Marks are laid down by rank: test marks are assigned first, then failure lines and the jump
// flash use try_emplace and so take only lines still free.
GutterMarks TestsPanel::gutter_tests(const std::optional<std::string>& mod, const fs::path& path, std::string_view text,
                                     Clock::time_point now) const {
    const scripting::TestRun* report = nullptr;
    const scripting::TestTarget* target = nullptr;
    if (mod) {
        if (auto it = reports.find(*mod); it != reports.end()) report = &it->second;
        if (auto it = targets.find(*mod); it != targets.end()) target = &it->second;
    }
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find('\n', start);
        // Text after the last line feed becomes a line too, even when empty, so the index plus one
        // matches the line number.
        lines.push_back(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }

    GutterMarks marks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The attribute must stand alone on its line; `#[test] fn a()` on one line gets no mark.
        if (base::trim_ascii(lines[i]) != "#[test]") continue;
        const std::optional<std::string> name = test_name_after(lines, i);
        if (!name) continue;
        // Results are matched by file as well as by name, so a test of the same name in another
        // file does not lend its outcome.
        const scripting::TestResult* result = nullptr;
        if (report)
            for (const scripting::TestResult& r : report->results)
                if (r.file && *r.file == path && names_test(r.name, *name)) {
                    result = &r;
                    break;
                }
        if (result)
            marks[i + 1] = passed(*result) ? GutterMark{result->name, "\u2714", kTestPassed}
                                           : GutterMark{result->name, "\u2716", kTestFailed};
        else
            marks[i + 1] = {target ? derived_full_name(*target, path, *name) : std::nullopt, "\u25B6", kTestNotRun};
    }
    // A failure may lie in a helper file that holds no test, so every result is checked against
    // this path. These marks carry no test name and offer no run.
    if (report)
        for (const scripting::TestResult& r : report->results)
            if (r.failure_file && r.failure_line && *r.failure_file == path)
                marks.try_emplace(*r.failure_line, GutterMark{std::nullopt, "\u25CF", kTestFailed});
    if (jump_flash && std::get<0>(*jump_flash) == path && now - std::get<2>(*jump_flash) < kJumpShown)
        marks.try_emplace(std::get<1>(*jump_flash), GutterMark{std::nullopt, "\u203A", kTestFailed});
    return marks;
}

std::optional<float> TestsPanel::take_goto_for(const fs::path& path, float row_height, Clock::time_point now) {
    // A jump to another file stays pending until that file is shown.
    if (!goto_request || goto_request->path != path) return std::nullopt;
    const std::uint64_t line = goto_request->line;
    jump_flash.emplace(goto_request->path, line, now);
    goto_request.reset();
    return row_height * float(line > 4 ? line - 4 : 0);
}

namespace tests_panel {

Title tests_tab_title(const TestsPanel& panel, const std::optional<std::string>& mod) {
    if (!mod) return {"Tests", std::nullopt};
    // A run in flight or waiting hides any earlier outcome, and an outdated report shows no badge
    // at all.
    if (panel.running(*mod) || panel.pending_runs.contains(*mod)) return {"Tests \u2026", std::nullopt};
    const auto it = panel.reports.find(*mod);
    if (it == panel.reports.end() || panel.changed_since_run.contains(*mod)) return {"Tests", std::nullopt};
    const scripting::TestRun& report = it->second;
    if (report.error) return {"Tests \u2716", kTestFailed};
    if (report.results.empty()) return {"Tests", std::nullopt};
    const std::size_t failed = failed_count(report);
    if (failed == 0) return {fmt::format("Tests \u2714 {}", report.results.size()), kTestPassed};
    return {fmt::format("Tests \u2716 {}", failed), kTestFailed};
}

// An error of the run as a whole is not counted, so 0 alone does not mean success; look at `error`
// first.
std::size_t failed_count(const scripting::TestRun& report) {
    return std::size_t(std::ranges::count_if(report.results, [](const auto& r) { return !passed(r); }));
}

std::string take_identifier(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at;
        const char32_t c = base::decode_utf8(text, next);
        if (c != U'_' && !base::is_alphabetic(c) && !base::is_numeric(c)) break;
        // The end moves only past a whole accepted character, so the cut never splits a UTF-8
        // sequence. "adds_2(x)" gives "adds_2", and "(x)" gives an empty string.
        at = end = next;
    }
    return std::string(text.substr(0, end));
}

std::vector<std::string> path_parts(const fs::path& path) {
    const std::string text = base::path_to_utf8(path);
    std::vector<std::string> parts;
    std::size_t at = 0;
    auto is_separator = [&](std::size_t i) { return i < text.size() && (text[i] == '\\' || text[i] == '/'); };
    // Exactly two leading separators make a share: `\\server\share\x` becomes `\\server\share`,
    // `\` and `x`.
    if (is_separator(0) && is_separator(1) && !is_separator(2) && text.size() > 2) {
        // \\server\share
        std::size_t end = 2;
        for (int names = 0; names < 2 && end < text.size(); ++names) {
            while (end < text.size() && !is_separator(end)) ++end;
            if (names == 0 && end < text.size()) ++end;
        }
        parts.push_back(text.substr(0, end));
        at = end;
    } else if (text.size() >= 2 && text[1] == ':' && ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z')) {
        // `C:\a` becomes `C:`, `\` and `a`, while `C:a` has no root part. Setting bit 0x20 folds
        // the letter's case for the test only.
        parts.push_back(text.substr(0, 2));
        at = 2;
    }
    if (is_separator(at)) {
        // A run of separators counts as one root, written as a backslash whichever kind it was.
        parts.push_back("\\");
        while (is_separator(at)) ++at;
    }
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !is_separator(end)) ++end;
        parts.push_back(text.substr(at, end - at));
        at = end;
        while (is_separator(at)) ++at;
    }
    return parts;
}

std::optional<fs::file_time_type> newest_modified_time(const scripting::TestTarget& target) {
    std::error_code error;
    if (!target.in_folder) {
        const fs::file_time_type time = fs::last_write_time(target.entry, error);
        return error ? std::nullopt : std::optional(time);
    }
    // Straight on the system's directory calls: a stat relative to the open folder per file is
    // several times cheaper than building each path. A link counts with its own time and is
    // never entered, so a link loop ends the walk.
    std::optional<std::chrono::system_clock::time_point> newest;
    std::vector<std::string> folders{target.folder.native()};
    while (!folders.empty()) {
        // Taken out of the vector first, since the push_back below may move its storage.
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* listing = opendir(folder.c_str());
        if (!listing) continue;
        const int at = dirfd(listing);
        while (const dirent* entry = readdir(listing)) {
            // This also drops "." and "..", without which the walk would circle forever.
            if (entry->d_name[0] == '.') continue;
            struct stat info;
            // `info` stays unfilled for a known folder, so the test below reads it only for an
            // unknown type. A file that vanished since it was listed fails here and is skipped.
            if (entry->d_type != DT_DIR && fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && S_ISDIR(info.st_mode))) {
                folders.push_back(folder + '/' + entry->d_name);
                continue;
            }
            const auto time = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
            if (!newest || time > *newest) newest = time;
        }
        closedir(listing);
    }
    if (!newest) return std::nullopt;
    // Converted to the file clock, so both kinds of mod yield the same type of time.
    return fs::file_time_type::clock::from_sys(*newest);
}

}  // namespace tests_panel
}  // namespace editor
