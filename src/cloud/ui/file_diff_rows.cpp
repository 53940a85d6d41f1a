/*
 * Draws a comparison's files as rows and, under an opened row, an inline diff of the server's text
 * against the local file. Diffs are kept by path and made again only when their inputs differ,
 * since all this runs every frame. Rows can't open, close or leave out a path themselves: they put
 * a request into the list for its owner to act on. The toggle of the unchanged files is flipped in
 * place instead.
 */
#include "cloud/ui/file_diff_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <system_error>

#include "base/files.h"
#include "base/text.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/widgets.h"
#include "ui/gui/style.h"

namespace cloud::ui {
namespace {

namespace fs = std::filesystem;

constexpr ::ui::gui::Color32 kNewColor{110, 200, 120, 255}, kChangedColor{230, 190, 90, 255},
    kRemovedColor{240, 110, 100, 255};
constexpr float kDiffAreaHeight = 180, kSpinnerSize = 14;
// A local file longer than this is not read for a diff.
constexpr std::size_t kMaxDiffFileBytes = 16 * 1024 * 1024;

::ui::gui::Color32 weak_color() { return ::ui::gui::GuiContext::current().style().weak_text_color(); }

// "art/a/b.png" gives "art"; without a slash `npos` makes it the whole path.
std::string_view first_component(std::string_view path) { return path.substr(0, path.find('/')); }

// For a mod that is a single file, `path` is ignored and its entry is the file.
fs::path local_path(const publish::LocalMod& mod, const std::string& path) {
    return mod.is_folder ? mod.folder / fs::u8path(path) : mod.entry;
}

}  // namespace

void mono_label(std::string_view text, ::ui::gui::Color32 color) {
    ImGui::PushFont(::ui::gui::gui_font(::ui::gui::FontFace::Monospace));
    ImGui::PushStyleColor(ImGuiCol_Text, ::ui::gui::toolkit_color(color));
    ::ui::gui::label(text);
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void file_row_header(FileDiffList& list, std::string_view mark, ::ui::gui::Color32 color, const std::string& path,
                     std::string_view label, bool expandable, bool expanded, bool leave_out) {
    mono_label(mark, color);
    ImGui::SameLine();
    ::ui::gui::label(path);
    if (!label.empty()) {
        ImGui::SameLine();
        weak_text(label);
    }
    if (expandable) {
        ImGui::SameLine();
        // `expanded` is const here, so the row changes only once the owner has handled the
        // request.
        if (::ui::gui::button(expanded ? "Hide" : "Diff")) list.flip_request = path;
    }
    if (leave_out) {
        // Leaving out concerns a whole top-level entry: the rows of "art/a.png" and "art/b.png"
        // both ask for "art".
        const std::string_view top = first_component(path);
        ImGui::SameLine();
        if (::ui::gui::button("Leave out", {.accessible_label = fmt::format("Leave out {}", top)}))
            list.leave_out_request = std::string(top);
        hover_text(fmt::format("Don't upload {}", top));
    }
}

void diff_loading_row(bool fetching) {
    if (fetching) {
        ::ui::gui::spinner(kSpinnerSize);
        ImGui::SameLine();
    }
    weak_text("Loading server file for diff\u2026");
}

void diff_lines(const publish::InlineDiff& diff) {
    for (const publish::InlineDiffEntry& entry : diff.entries) {
        if (entry.gap) {
            weak_text("\u00b7\u00b7\u00b7");
            continue;
        }
        // An entry marked neither '+' nor '-' is drawn weak, as context.
        const ::ui::gui::Color32 color = entry.mark == '+' ? kNewColor : entry.mark == '-' ? kRemovedColor : weak_color();
        mono_label(fmt::format("{}{}", entry.mark, entry.text), color);
    }
    if (diff.truncated) weak_text("\u2026 (truncated)");
}

void diff_scroll_area(const std::string& path, const publish::InlineDiff& diff) {
    // The child's name is fixed, so the path gives each open diff its own scroll position.
    ImGui::PushID(path.c_str());
    // The child grows with its lines up to this height and scrolls beyond it.
    ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, kDiffAreaHeight});
    if (ImGui::BeginChild("file-diff", {0, 0}, ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_HorizontalScrollbar))
        diff_lines(diff);
    ImGui::EndChild();
    ImGui::PopID();
}

// The result refers into the map, whose entries stay in place when others are added; it holds
// until this path's entry is replaced or erased.
const std::optional<publish::InlineDiff>& row_diff(RowDiffs& diffs, const publish::LocalMod& mod, const std::string& path,
                                                   bool removed, std::string_view server_text) {
    std::error_code error;
    const fs::path file = local_path(mod, path);
    // A removed file is not looked up on disk: size 0 and the default time stay equal from frame
    // to frame, so its kept diff is found again.
    const std::uintmax_t size = removed ? 0 : fs::file_size(file, error);
    // After a failed size the time is not asked for, as a success there would clear `error`.
    const fs::file_time_type modified = removed || error ? fs::file_time_type{} : fs::last_write_time(file, error);
    auto kept = diffs.find(path);
    if (kept != diffs.end() && !error && kept->second.size == size && kept->second.modified == modified &&
        kept->second.server_text == server_text)
        return kept->second.diff;

    RowDiff made{std::string(server_text), size, modified, std::nullopt};
    // A removed file counts as empty text, not as unreadable, so it gets a diff.
    base::Result<std::string> local = removed ? base::Result<std::string>(std::string())
                                              : base::read_file(file, kMaxDiffFileBytes);
    // Otherwise the entry is stored without a diff, so that answer is kept too and the file is not
    // read every frame.
    if (local && base::is_valid_utf8(*local))
        made.diff = publish::inline_line_diff(server_text, *local, kRowDiffContext, kRowDiffEntries);
    // A file that can't be read now is read again next frame: it may be back.
    if (error) made.modified = fs::file_time_type::min();
    return diffs.insert_or_assign(path, std::move(made)).first->second.diff;
}

void file_diff_row(FileDiffList& list, std::string_view mark, std::string_view label, const std::string& path,
                   ::ui::gui::Color32 color, bool may_leave_out, bool expandable) {
    // The buttons have the same text in each row; the path keeps their ids apart.
    ImGui::PushID(path.c_str());
    const bool expanded = expandable && list.expanded.contains(path);
    file_row_header(list, mark, color, path, label, expandable, expanded, may_leave_out);
    ImGui::PopID();
    if (!expanded) return;
    // Waits only while a fetch runs. With no texts and no fetch, or a path the server lacks, the
    // diff is made against empty text.
    if (!list.server_texts && list.fetching) return diff_loading_row(true);
    std::string_view server_text;
    if (list.server_texts)
        if (const auto text = list.server_texts->find(path); text != list.server_texts->end()) server_text = text->second;
    const bool removed = std::ranges::find(list.changes.removed, path) != list.changes.removed.end();
    const std::optional<publish::InlineDiff>& diff = row_diff(list.diffs, list.mod, path, removed, server_text);
    if (!diff) return ::ui::gui::label("  (binary file)");
    diff_scroll_area(path, *diff);
}

void file_diff_list(FileDiffList& list) {
    for (const std::string& path : list.changes.new_)
        file_diff_row(list, "+", "new", path, kNewColor, list.may_leave_out, true);
    for (const std::string& path : list.changes.changed)
        file_diff_row(list, "~", "changed", path, kChangedColor, list.may_leave_out, true);
    // No "Leave out" here: the file is no longer in the local mod, so there is nothing to hold
    // back.
    for (const std::string& path : list.changes.removed)
        file_diff_row(list, "\u2212", "removed", path, kRemovedColor, false, true);
    if (list.changes.unchanged.empty()) return;
    const std::size_t count = list.changes.unchanged.size();
    // The flag is flipped before it is read below, so the rows appear or vanish in the same frame.
    if (link_toggle(fmt::format("{} {} unchanged", list.unchanged_open ? "\u25be" : "\u25b8", count),
                    fmt::format("{} unchanged files", count)))
        list.unchanged_open = !list.unchanged_open;
    if (!list.unchanged_open) return;
    // These rows can't expand, so they never reach `row_diff`.
    for (const std::string& path : list.changes.unchanged)
        file_diff_row(list, " ", "", path, weak_color(), list.may_leave_out, false);
}

}  // namespace cloud::ui
