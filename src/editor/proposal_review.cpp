/*
 * Draws the pending proposal for the active tab and carries out the choice made on it. The line
 * diff comes from a cache attached to the GUI context, and of its folded rows just those in view
 * are laid out. A click is only noted while drawing; it is applied after the diff, because
 * accepting replaces the tab's text and rejecting can remove the tab. An accept that fails puts
 * both the text and the review back, while a finished decision of either kind is added to the
 * editor's decided list.
 */
#include "editor/proposal_review.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/editor.h"
#include "editor/palette.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace editor::code_panel {
namespace {

namespace fs = std::filesystem;
using ui::gui::DiffLine;

constexpr ui::gui::Color32 kAdded = kPositiveGreen;
constexpr ui::gui::Color32 kRemoved = kDestructiveRed;
constexpr ui::gui::Color32 kFaint = kFaintGrey;
constexpr ui::gui::Color32 kAddedBackground{9, 25, 13, 40};
constexpr ui::gui::Color32 kRemovedBackground{31, 11, 9, 40};

// The diff of the shown proposal, kept while neither text changes: a large proposal is
// compared once, not every frame. The rows point into the copies held here.
struct ReviewDiff {
    std::string old_text, new_text;
    std::vector<ui::gui::DiffLine> diff;
    std::vector<DiffRow> rows;

    // The steps depend on each other: the diff is made from the member copies, not from the
    // arguments, and the rows from that diff. The arguments may therefore go away after the call,
    // but the returned rows hold only until a call with other texts. A result without rows is not
    // reused and is worked out again.
    const std::vector<DiffRow>& of(std::string_view tab_text, std::string_view proposed) {
        if (!rows.empty() && old_text == tab_text && new_text == proposed) return rows;
        old_text = tab_text;
        new_text = proposed;
        diff = ui::gui::line_diff(old_text, new_text);
        rows = fold_diff(diff);
        return rows;
    }
};

// Only the address of this constant counts: it is the key of the attachment slot.
const char kReviewDiffKey = 0;

// Makes the cache on first use. The slot has no type of its own, so the cast holds only while
// nothing but a ReviewDiff is stored under this key.
ReviewDiff& review_diff(ui::gui::GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kReviewDiffKey);
    if (!slot) slot = std::make_shared<ReviewDiff>();
    return *static_cast<ReviewDiff*>(slot.get());
}

void coloured_label(std::string_view text, ui::gui::Color32 color) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(color));
    ui::gui::label(text);
    ImGui::PopStyleColor();
}

bool coloured_button(const char* text, ui::gui::Color32 color, const char* hover = nullptr) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(color));
    const bool clicked = ui::gui::button(text);
    // The colour is popped before the tooltip, which thus keeps the normal text colour. The
    // tooltip belongs to the last item, so no other item may come between it and the button.
    ImGui::PopStyleColor();
    if (hover) ImGui::SetItemTooltip("%s", hover);
    return clicked;
}

// The header and the buttons inside an outline with the non-interactive widgets' stroke.
void review_box(const engine::world::Proposal& proposal, std::size_t queue_length, bool new_file, Decision& decision) {
    constexpr float kMargin = 6;
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + kMargin, at.y + kMargin});
    ImGui::BeginGroup();
    proposal_header(proposal, queue_length, new_file);
    proposal_buttons(decision);
    ImGui::EndGroup();
    // The outline can be drawn only now, because the group's size is known once it has ended. With
    // contents ending at y = 100, the box ends at 106.
    const ImVec2 end = ImGui::GetItemRectMax();
    const ImVec2 outer{end.x + kMargin, end.y + kMargin};
    const ui::gui::Stroke& stroke = style.noninteractive.bg_stroke;
    if (stroke.width > 0)
        ImGui::GetWindowDrawList()->AddRect(at, outer, ui::gui::toolkit_color(stroke.color), style.noninteractive.rounding, 0,
                                            stroke.width);
    // Moving the cursor alone doesn't enlarge the window's contents; the empty item after it makes
    // the bottom margin count and lets the layout go on below the box.
    ImGui::SetCursorScreenPos({at.x, outer.y});
    ImGui::Dummy({0, 0});
}

// The whole row's text in its colours, as one job.
ui::gui::LayoutJob row_job(const DiffRow& row, const highlight::CodeFont& font) {
    ui::gui::TextFormat format;
    format.face = font.face;
    format.size = font.size;
    ui::gui::LayoutJob job;
    // A fold row has an empty `line`, so it must be handled before the line's kind is looked at.
    if (row.folded > 0) {
        format.color = kFaint;
        job.append(fmt::format("    ... {} unchanged lines", row.folded), format);
        return job;
    }
    if (row.line.kind == '+') {
        format.color = kAdded;
        format.background = kAddedBackground;
    } else if (row.line.kind == '-') {
        format.color = kRemoved;
        format.background = kRemovedBackground;
    } else {
        format.color = ui::gui::GuiContext::current().style().text_color();
    }
    // An unchanged line has a space as its kind and so starts with two spaces, which keeps its
    // text in the same column as that of "+ " and "- " lines.
    job.append(fmt::format("{} {}", row.line.kind, row.line.line), format);
    return job;
}

void apply_reject(Editor& editor, const engine::world::Proposal& proposal) {
    editor.decided.push_back({proposal.change, proposal.owner, "rejected"});
    // The new file's tab stood for nothing on disk; one written meanwhile by something else stays.
    if (editor.review_is_new_file && editor.active < editor.tabs.size()) {
        std::error_code error;
        // `exists` also returns false when it fails, so the error is tested too: when the disk
        // can't be asked, the tab stays.
        if (!fs::exists(editor.tabs[editor.active].path, error) && !error) {
            editor.tabs.erase(editor.tabs.begin() + std::ptrdiff_t(editor.active));
            // Rejecting at tab 2 makes tab 1 active. At tab 0 the index stays and means the tab
            // that moved up, or none if the list is now empty, a case the range check in
            // proposal_review covers.
            if (editor.active != 0) --editor.active;
        }
    }
    editor.set_status("Change rejected", false);
}

// True when the change reached the disk; otherwise the buffer is as it was and the status
// line says why.
bool apply_accept(Editor& editor, const engine::world::Proposal& proposal, scripting::ModRunner& runner) {
    // A link may have appeared since the review began.
    if (editor.through_link(proposal.path)) {
        editor.set_status("Couldn't save: the path goes through a link", true);
        return false;
    }
    if (proposal.deletion) return editor.trash_file(proposal.path, runner);
    EditorTab& tab = editor.tabs[editor.active];
    if (tab.read_only) {
        editor.set_status("Couldn't save: the file is read only", true);
        return false;
    }
    if (editor.review_is_new_file) {
        std::error_code error;
        fs::create_directories(proposal.path.parent_path(), error);  // a failure is the save's to report
    }
    // The save takes its text from the tab, so the proposed text has to be in place first, with
    // the old one kept for a failure. `tab` is used again after the save, so a failing save_tab
    // must not add or remove tabs.
    std::string kept = std::exchange(tab.text, proposal.text);
    if (editor.save_tab(editor.active, runner)) return true;
    tab.text = std::move(kept);
    return false;
}

}  // namespace

// Marks the lines to show in two passes, one for changes above a line and one for changes below,
// then turns each hidden run into one row. With ten lines and a single change at index 5, the
// first pass shows 5 to 8 and the second adds 2 to 4; the result is a fold of 2, seven lines and a
// fold of 1. A diff without changes becomes a single fold, and an empty diff gives no rows.
std::vector<DiffRow> fold_diff(std::span<const DiffLine> diff) {
    // An unchanged line shows when a change lies within kDiffContext lines on either side.
    const std::size_t n = diff.size();
    std::vector<bool> shown(n, false);
    // Starts beyond the context, as if the last change were too far away, so that lines ahead of
    // the first change aren't shown by this pass.
    std::size_t since_change = kDiffContext + 1;
    for (std::size_t i = 0; i < n; ++i) {
        since_change = diff[i].kind != ' ' ? 0 : std::min(since_change + 1, kDiffContext + 1);
        shown[i] = since_change <= kDiffContext;
    }
    std::size_t until_change = kDiffContext + 1;
    for (std::size_t i = n; i-- > 0;) {
        until_change = diff[i].kind != ' ' ? 0 : std::min(until_change + 1, kDiffContext + 1);
        if (until_change <= kDiffContext) shown[i] = true;
    }
    std::vector<DiffRow> rows;
    std::size_t hidden = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!shown[i]) {
            ++hidden;
            continue;
        }
        // The run is written out just before the next shown line, and its count goes back to zero
        // for the next run.
        if (hidden > 0) rows.push_back({{}, std::exchange(hidden, 0)});
        rows.push_back({diff[i], 0});
    }
    // A run at the end has no shown line after it to write it out.
    if (hidden > 0) rows.push_back({{}, hidden});
    return rows;
}

void proposal_header(const engine::world::Proposal& proposal, std::size_t queue_length, bool new_file) {
    const char* title = proposal.deletion ? "Delete this file" : new_file ? "New file" : "Suggested change";
    coloured_label(title, ui::gui::GuiContext::current().style().strong_text_color());
    if (queue_length > 0) {
        ImGui::SameLine();
        coloured_label(fmt::format("({} more after this)", queue_length), kFaint);
    }
    if (!proposal.note.empty()) {
        ImGui::SameLine();
        // Zero wraps at the right edge of the window's contents, so a long note continues below
        // instead of running out of the panel.
        ImGui::PushTextWrapPos(0);
        ui::gui::label(proposal.note);
        ImGui::PopTextWrapPos();
    }
}

// Writes `decision` only on a click, so the caller has to start it at None.
void proposal_buttons(Decision& decision) {
    if (coloured_button("Accept", kAdded, "Use it, save and reload the mod")) decision = Decision::Accept;
    ImGui::SameLine();
    if (coloured_button("Reject", kRemoved)) decision = Decision::Reject;
}

void diff_view(std::span<const DiffRow> rows, const highlight::CodeFont& font) {
    if (rows.empty()) return;
    ui::gui::LayoutJob probe = row_job(rows.front(), font);
    // The first row's height stands for all of them, since the clipper finds the visible rows from
    // one fixed height: at 16 pixels, scrolling by 1600 starts at row 100. The vertical item
    // spacing is set to zero below for the same reason; any gap would shift the rows away from
    // where the clipper expects them.
    const float row_height = std::max(ui::gui::layout(probe).height, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
    ImGuiListClipper clipper;
    clipper.Begin(int(rows.size()), row_height);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const ui::gui::LayoutJob job = row_job(rows[std::size_t(i)], font);
            const ui::gui::Galley galley = ui::gui::layout(job);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // The empty item takes up the row's space, which the scroll range is measured by; the
            // text is then painted over it.
            ImGui::Dummy({galley.width, row_height});
            ui::gui::paint(*ImGui::GetWindowDrawList(), at.x, at.y, job, galley);
        }
    clipper.End();
    ImGui::PopStyleVar();
}

void proposal_review(Editor& editor, ui::gui::GuiContext& gui, scripting::ModRunner& runner) {
    if (!editor.review || editor.active >= editor.tabs.size()) return;
    Decision decision = Decision::None;
    review_box(*editor.review, editor.proposals.size(), editor.review_is_new_file, decision);
    // A deletion is compared with an empty text, so the tab's lines show as removed.
    const std::string_view proposed = editor.review->deletion ? std::string_view{} : editor.review->text;
    const std::vector<DiffRow>& rows = review_diff(gui).of(editor.tabs[editor.active].text, proposed);
    if (ImGui::BeginChild("proposal", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar))
        diff_view(rows, highlight::CodeFont{});
    // ImGui wants EndChild even when BeginChild returned false.
    ImGui::EndChild();

    if (decision == Decision::None) return;
    // The proposal leaves the editor before it is applied, so the apply functions work on a local
    // copy and the review counts as closed unless it is put back below.
    engine::world::Proposal proposal = std::move(*editor.review);
    editor.review.reset();
    if (decision == Decision::Reject) return apply_reject(editor, proposal);
    if (!apply_accept(editor, proposal, runner)) {
        editor.review = std::move(proposal);  // still to be decided
        return;
    }
    editor.decided.push_back({proposal.change, proposal.owner, "accepted"});
}

}  // namespace editor::code_panel
