// What the tests panel draws: the bar's toggle, the toolbar and the body with its result rows.
// The widgets never start runs or jumps themselves; they fill the code panel's request slots.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "base/files.h"
#include "base/text.h"
#include "editor/editor.h"
#include "editor/tests_panel.h"
#include "ui/gui/context.h"
#include "ui/gui/rows.h"
#include "ui/gui/widgets.h"

namespace editor::tests_panel {
namespace {

// A fixed size, whatever the size of the font around it.
constexpr float kGlyphSize = 14;

// The description attaches to the item drawn last, so call this directly after the widget, before
// anything else is drawn.
void describe(ui::gui::Role role, std::string label, std::optional<bool> selected = std::nullopt) {
    ui::gui::AccessNode node;
    node.role = role;
    node.label = std::move(label);
    node.selected = selected;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
}

void hover_text(std::string_view text) {
    // The length is passed along because a string_view need not end in a null, and the fixed
    // format keeps a "%" in the text from being read as a directive. The hover test, too, is about
    // the item drawn last.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", int(text.size()), text.data());
}

void colored_label(std::string_view text, std::optional<ui::gui::Color32> color) {
    // Push and pop hang on the same condition, which keeps ImGui's style stack balanced.
    if (color) ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(*color));
    ui::gui::label(text);
    if (color) ImGui::PopStyleColor();
}

// A label that reacts to clicks; `id` keeps equal texts apart. A toggle is drawn `selected`.
// `least_width` keeps room for a longer text that may come, so that what sits beside it stays.
bool clickable_label(std::string_view text, std::string_view id, std::optional<ui::gui::Color32> color,
                     std::string accessible, std::optional<bool> selected = std::nullopt, float least_width = 0) {
    if (color) ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(*color));
    // ImGui hides what follows "##" but still hashes it into the item's ID.
    const std::string shown = fmt::format("{}##{}", text, id);
    // A Selectable of width 0 would stretch over the rest of the line and swallow clicks meant for
    // the items beside it, so the text's own width is passed.
    const float width = std::max(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x, least_width);
    const bool clicked = ImGui::Selectable(shown.c_str(), selected.value_or(false), ImGuiSelectableFlags_None, {width, 0});
    if (color) ImGui::PopStyleColor();
    describe(ui::gui::Role::Button, std::move(accessible), selected);
    return clicked;
}

// Rounded to whole milliseconds: 12.6 shows as "13 ms" and 0.4 as "0 ms".
std::string ms_text(double ms) { return fmt::format("{:.0f} ms", ms); }

bool passed(const scripting::TestResult& result) { return !result.message; }

// Each piece is an item of its own in a wrapping row, so a narrow panel breaks between pieces and
// not inside one.
void tests_toolbar(TestsPanel& panel, const std::string& mod, RunRequest& run_request) {
    ui::gui::Row row(ImGui::GetID("tests_toolbar"), ui::gui::RowKind::Wrap, ImGui::GetStyle().ItemSpacing.x,
                     ImGui::GetStyle().ItemSpacing.y);
    const auto item = [&](auto&& draw) { row.item(draw); };
    item([&] { ui::gui::label(mod); });
    item([&] {
        if (panel.running(mod)) {
            // Stopping acts on the panel at once instead of going through a request. The slot is
            // empty afterwards, so the next frame offers "Run all" again and the last report
            // stays.
            if (ui::gui::button("Stop")) stop_test_run(panel.run);
        } else {
            // This sets the outer optional and leaves the inner one empty, which means all tests;
            // assigning nullopt would mean no request.
            if (ui::gui::button("Run all")) run_request.emplace(std::nullopt);
            hover_text("Run every #[test] in this mod");
        }
    });
    item([&] {
        bool on = panel.run_on_save.contains(mod);
        if (ui::gui::checkbox("Run on save", on)) {
            if (on) {
                // No time is stored yet; the next check in update() either records it or, for a
                // mod without a report, queues the first run.
                panel.run_on_save.emplace(mod, std::nullopt);
            } else {
                panel.run_on_save.erase(mod);
                // Otherwise a change noticed just before unticking would still start a run.
                panel.pending_runs.erase(mod);
            }
        }
        hover_text("Run the tests whenever the mod's files change (at most every few seconds)");
    });
    const auto report = panel.reports.find(mod);
    if (report == panel.reports.end()) return;
    // Counts from older code would mislead, so this note takes their place. While the mod runs,
    // the earlier counts stay visible.
    if (panel.changed_since_run.contains(mod) && !panel.running(mod)) {
        item([&] { colored_label("Changed since the last run", kTestNotRun); });
        return;
    }
    // The body shows the error, and counts would say nothing here.
    if (report->second.error) return;
    item([&] {
        // With 7 results of which 2 failed this reads "5 passed, 2 failed", in the failure colour.
        const std::size_t failed = failed_count(report->second);
        colored_label(fmt::format("{} passed, {} failed \u00b7 {}", report->second.results.size() - failed, failed,
                                  ms_text(report->second.total_ms)),
                      failed == 0 ? kTestPassed : kTestFailed);
    });
}

void result_row(const scripting::TestResult& result, std::size_t index, RunRequest& run_request,
                std::optional<GotoTarget>& jump) {
    // Every row has the same run button, so the index keeps their IDs apart.
    ImGui::PushID(int(index));
    // The scale is relative: with a 16 pixel font it is 14 / 16 = 0.875. It must go back to 1
    // before the name is drawn.
    ImGui::SetWindowFontScale(kGlyphSize / ImGui::GetFontSize());
    colored_label(passed(result) ? "\u2714" : "\u2716", passed(result) ? kTestPassed : kTestFailed);
    ImGui::SetWindowFontScale(1);
    ImGui::SameLine();
    // The label comes first in the condition, so it is drawn even for a result without a file;
    // only the jump is left out.
    if (clickable_label(result.name, "name", std::nullopt,
                        fmt::format("{}, {}, {}", result.name, passed(result) ? "passed" : "failed", ms_text(result.ms))) &&
        result.file)
        jump = GotoTarget{*result.file, result.line};
    // This has to precede the time label, or the tooltip would belong to that instead.
    hover_text("Open it in the editor");
    ImGui::SameLine();
    ui::gui::label(ms_text(result.ms));
    ImGui::SameLine();
    // The glyph alone tells a screen reader nothing, so the button is announced with the test's
    // name.
    if (ui::gui::button("\u25B6", {.enabled = true, .accessible_label = fmt::format("Run {}", result.name)}))
        run_request.emplace(result.name);
    hover_text("Run just this test");
    ImGui::PopID();
}

void failure_block(const scripting::TestResult& result, std::size_t index, std::optional<GotoTarget>& jump) {
    if (result.failure_file && result.failure_line) {
        // Only the file name is shown, to keep the row short; the jump carries the whole path.
        const std::string at =
            fmt::format("{}:{}", base::path_to_utf8(result.failure_file->filename()), *result.failure_line);
        // The row's ID scope is already closed here, so the index goes into the ID; two tests
        // failing on the same line would clash without it.
        if (clickable_label(at, fmt::format("failure{}", index), kTestFailed, at))
            jump = GotoTarget{*result.failure_file, *result.failure_line};
    }
    colored_label(result.message.value_or(""), kTestFailed);
}

void output_block(const scripting::TestResult& result) {
    // Only the end is trimmed, so the indentation of the first line survives.
    ui::gui::label(base::trim_unicode_end(result.output));
}

void result_rows(const scripting::TestRun& report, RunRequest& run_request, std::optional<GotoTarget>& jump) {
    const float indent = ImGui::GetStyle().IndentSpacing;
    // Two passes put the failures on top, each group in the report's order: pass a, fail b, pass c
    // is drawn as b, a, c.
    for (bool failures : {true, false})
        for (std::size_t i = 0; i < report.results.size(); ++i) {
            const scripting::TestResult& result = report.results[i];
            if (passed(result) == failures) continue;
            // `i` is the place in the report and not on screen, so a row's ID does not depend on
            // how many failures stand above it.
            result_row(result, i, run_request, jump);
            ImGui::Indent(indent);
            if (!passed(result)) failure_block(result, i, jump);
            // Output of nothing but blanks would only leave a gap, so it is skipped.
            if (!base::trim_ascii(result.output).empty()) output_block(result);
            ImGui::Unindent(indent);
        }
}

void tests_panel_ui(const TestsPanel& panel, const std::string& mod, RunRequest& run_request,
                    std::optional<GotoTarget>& jump) {
    const auto report = panel.reports.find(mod);
    if (report == panel.reports.end()) {
        ui::gui::label(
            "Not run yet. A test is a function marked #[test], in any of the mod's scripts or in tests.rn beside "
            "mod.rn:\n\n#[test]\nfn opening_needs_fifty() {\n    assert_eq!(rules::initial_meld_requirement(0), "
            "50);\n}");
    } else if (report->second.error) {
        // Tested before the empty list, because a worker that ended without a report yields an
        // error and no results; the other order would claim that no tests were found.
        colored_label(*report->second.error, kTestFailed);
    } else if (report->second.results.empty()) {
        ui::gui::label("No #[test] functions found.");
    } else {
        result_rows(report->second, run_request, jump);
    }
}

}  // namespace

void tests_toggle(Editor& editor) {
    std::optional<std::string> mod;
    // With no tab open the index is out of range and the mod stays unset; the title is then plain
    // "Tests", and the toggle still works.
    if (editor.active < editor.tabs.size()) mod = mod_of_file(editor.mods_list, editor.tabs[editor.active].path);
    const Title title = tests_tab_title(editor.tests, mod);
    // Room for a badge of two digits from the start: the bar's other entries stay where they
    // were when a run's result arrives.
    const float badge_width = ImGui::CalcTextSize("Tests \u2714 88").x;
    if (clickable_label(title.text, "tests_toggle", title.color, title.text, editor.tests.open, badge_width))
        editor.tests.open = !editor.tests.open;
    hover_text("This mod's tests");
}

void tests_region(TestsPanel& panel, const std::string& mod, RunRequest& run_request, std::optional<GotoTarget>& jump) {
    tests_toolbar(panel, mod, run_request);
    ImGui::Separator();
    // A size of 0 by 0 takes all the room left under the toolbar, so only the body scrolls and the
    // toolbar stays in place.
    if (ImGui::BeginChild("tests_body", {0, 0}, ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar))
        tests_panel_ui(panel, mod, run_request, jump);
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the
    // condition.
    ImGui::EndChild();
}

}  // namespace editor::tests_panel
