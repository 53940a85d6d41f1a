/*
 * Draws the code panel for the open tabs: the tab row, a banner for a file changed on disk, and
 * the active file or its proposal review. Widgets in the tab row don't alter the tab list while it
 * is drawn; they fill a request or a close index that apply_requests carries out afterwards, and a
 * close ends the panel's frame. For the active file, commands, find bar and input pass run before
 * the code view, because they change the text and cursor that the view then shows. The editor's
 * tabs, active index and code_edit state are shared by all these steps.
 */
#include "editor/code_panel.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "editor/bar_rows.h"
#include "editor/code_edit_pass.h"
#include "editor/code_layouter.h"
#include "editor/code_panel_commands.h"
#include "editor/code_strips.h"
#include "editor/find.h"
#include "ui/gui/line_diff.h"
#include "editor/proposal_review.h"
#include "editor/shortcuts.h"
#include "editor/widgets.h"
#include "engine/world/script_access.h"
#include "ui/gui/context.h"
#include "ui/gui/rows.h"
#include "ui/gui/text_edit.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/widgets.h"
#include "ui/gui/fonts.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

constexpr ui::gui::Modifiers kCtrl{.ctrl = true, .command = true};

// Refers to the item drawn last, so it must directly follow it. The length is passed along because
// a string_view need not end in a null, and the fixed format keeps a percent sign in the text from
// being read as a format.
void hover_text(std::string_view text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", int(text.size()), text.data());
}

}  // namespace

std::string empty_panel_hint() {
    return fmt::format("Pick a file from the mod list to edit it.\n{} saves and reloads the mod.",
                       code_edit::shortcut_label(kCtrl, ImGuiKey_S));
}

namespace code_panel {
namespace {

// Rounds, then keeps the result between least and 127: with a least of 8, 3.4 gives 8 and 200
// gives 127.
float inset(float points, float least) {
    return std::min(std::max(std::round(points), least), 127.0f);
}

// Narrows the current area's right edge for the widgets drawn while it lives.
class RightMargin {
public:
    // Both rectangles are narrowed, since ImGui code reads the right edge from either of them. The
    // object must end while the same window is current in the frame, so it is used in a small
    // scope.
    explicit RightMargin(float margin) : window_(ImGui::GetCurrentWindow()) {
        work_ = window_->WorkRect.Max.x;
        content_ = window_->ContentRegionRect.Max.x;
        window_->WorkRect.Max.x -= margin;
        window_->ContentRegionRect.Max.x -= margin;
    }
    ~RightMargin() {
        // Puts the saved values back instead of adding the margin again, so nested margins must
        // end in reverse order.
        window_->WorkRect.Max.x = work_;
        window_->ContentRegionRect.Max.x = content_;
    }

private:
    ImGuiWindow* window_;
    float work_, content_;
};

struct RemixSource {
    std::string project, revision, name;
};
bool remix_refused(const EditorTab& tab) {
    return tab.link && tab.link->license == protocol::License::PlayOnly;
}
// Empty for a tab without a link as well as for a play-only one, so the Remix button shows only
// for a linked project that allows it.
std::optional<RemixSource> remix_source(const EditorTab& tab) {
    if (!tab.link || remix_refused(tab)) return std::nullopt;
    return RemixSource{tab.link->project, tab.link->revision, tab.link->name};
}

// Step 4: the tabs, Save, the read-only notes and Remix, in one wrapping row.
void tab_row(Editor& editor, const std::vector<std::string>& titles, std::optional<TabRequest>& request,
             std::optional<std::size_t>& close) {
    // Fixed for the whole row: a click in the loop changes editor.active, but the highlight, Save
    // and the notes go on describing the tab that was active when the frame began.
    const std::size_t active = editor.active;
    ui::gui::Row row(ImGui::GetID("code_tabs"), ui::gui::RowKind::Wrap, ImGui::GetStyle().ItemSpacing.x,
                           ImGui::GetStyle().ItemSpacing.y);
    const auto item = [&](auto&& draw) { row.item(draw); };
    for (std::size_t i = 0; i < editor.tabs.size(); ++i) {
        const EditorTab& tab = editor.tabs[i];
        item([&] {
            const std::string key = base::path_to_utf8(tab.path);
            const TabResponses r = tab_button(titles[i], i == active, tab.modified(), tab.preview, key);
            if (r.tab.hovered) {
                const std::string path = tab_hover_text(tab.path, editor.mods_dir);
                ImGui::SetTooltip("%s", path.c_str());
            }
            // The first match wins, so closing a tab doesn't also select it. Closing is only noted
            // here, because erasing a tab inside the loop would shift the indexes that titles and
            // the remaining items use.
            if (r.close.clicked || r.tab.middle_clicked) close = i;
            else if (r.tab.double_clicked) request = TabRequest{i, "keep"};
            else if (r.tab.clicked) editor.active = i;
            // All tabs use the popup name "tab_menu"; the index in the ID stack keeps their popups
            // apart.
            ImGui::PushID(int(i));
            if (r.tab.secondary_clicked) ImGui::OpenPopup("tab_menu");
            if (ImGui::BeginPopup("tab_menu")) {
                tab_menu(tab, i, request, close);
                ImGui::EndPopup();
            }
            ImGui::PopID();
        });
    }
    const EditorTab& tab = editor.tabs[active];
    if (tab.modified() && !tab.read_only)
        item([&] {
            // The spacer and the button are joined by SameLine into one row item, so they wrap to
            // the next line together.
            ImGui::Dummy({8, 0});
            ImGui::SameLine(0, 0);
            if (ui::gui::button("Save")) request = TabRequest{active, "save"};
            hover_text(code_edit::shortcut_label(kCtrl, ImGuiKey_S));
        });
    // This note goes before the size note, so a tab to which both apply shows only the licence
    // reason.
    if (remix_refused(tab)) {
        item([] {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::SetWindowFontScale(ui::gui::kSmallTextSize / ui::gui::kBodyTextSize);
            ui::gui::label("read-only: its maker doesn't allow remixing");
            ImGui::SetWindowFontScale(1);
            ImGui::PopStyleColor();
        });
    } else if (tab.read_only) {
        item([] {
            ImGui::SetWindowFontScale(ui::gui::kSmallTextSize / ui::gui::kBodyTextSize);
            red_label("too big to edit here");
            ImGui::SetWindowFontScale(1);
        });
    }
    if (const std::optional<RemixSource> source = remix_source(tab))
        item([&] {
            ImGui::Dummy({8, 0});
            ImGui::SameLine(0, 0);
            // Needs a signed-in account and room for another job; otherwise the button stays
            // visible but disabled.
            const bool enabled = editor.cloud.account && editor.cloud.can_start_job();
            if (ui::gui::button("Remix", {.enabled = enabled, .accessible_label = std::nullopt}))
                editor.cloud.remix_project(source->project, source->revision, source->name + "-remix", editor.mods_dir);
            // ImGui reports a disabled item as not hovered by default, and the flag keeps the
            // tooltip available then.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("Copy it into a project of your own, crediting its maker");
        });
}

// Steps 5 and 6; true when a close request ended the frame.
bool apply_requests(Editor& editor, scripting::ModRunner& runner, const std::optional<TabRequest>& request,
                    const std::optional<std::size_t>& close) {
    // Runs before the close below, while the request's index still points at its tab. Reverting
    // takes the text from saved_text and doesn't read the disk, and deleting only opens the
    // confirmation.
    if (request) {
        EditorTab& tab = editor.tabs[request->tab];
        if (request->action == "keep") tab.preview = false;
        else if (request->action == "save") editor.save_tab(request->tab, runner);
        else if (request->action == "revert") tab.text = tab.saved_text;
        else if (request->action == "delete") editor.confirm = ConfirmDelete{tab.path};
    }
    if (!close) return false;
    // A modified tab stays open until the user has answered the confirmation.
    if (editor.tabs[*close].modified()) {
        editor.confirm = ConfirmSaveTab{*close};
        return true;
    }
    editor.tabs.erase(editor.tabs.begin() + std::ptrdiff_t(*close));
    // Keeps the index on the same tab when one before it goes: with tab 2 active, closing tab 1
    // makes it 1. Closing the active tab selects its left neighbour, or the new first tab when it
    // was the first. Closing a later tab changes nothing.
    if (editor.active >= *close && editor.active != 0) --editor.active;
    return true;
}

// "Load theirs": the file's text becomes both the text and the saved text. A file that can't
// be read as text changes nothing, so unsaved edits never give way to an empty buffer.
void load_theirs(Editor& editor, EditorTab& tab) {
    base::Result<std::string> bytes = base::read_file(tab.path);
    // Turns invalid text into the same kind of error as a failed read, so one path reports both.
    // That path leaves changed_on_disk set, and the banner stays up.
    if (bytes && !base::is_valid_utf8(*bytes)) bytes = std::unexpected(std::string("not UTF-8 text"));
    if (!bytes) {
        editor.set_status(fmt::format("Couldn't open: {}", bytes.error()), true);
        return;
    }
    tab.text = base::crlf_to_lf(*bytes);
    // Copied after the line ends are converted, so the two are equal even for a file with CRLF
    // line ends.
    tab.saved_text = tab.text;
    tab.changed_on_disk = false;
}

// Step 7.
void disk_banner(Editor& editor, EditorTab& tab) {
    ui::gui::Row r(ImGui::GetID("disk_banner"), ui::gui::RowKind::Wrap, ImGui::GetStyle().ItemSpacing.x,
                   ImGui::GetStyle().ItemSpacing.y);
    r.begin_item(0);
    red_label("This file changed on disk.");
    r.end_item();
    r.begin_item(1);
    const bool theirs = ui::gui::button("Load theirs");
    r.end_item();
    r.begin_item(2);
    const bool mine = ui::gui::button("Keep mine");
    r.end_item();
    // Keeping one's own text only clears the flag; text and saved_text stay as they were, so a
    // later save writes over the file on disk.
    if (theirs) load_theirs(editor, tab);
    else if (mine) tab.changed_on_disk = false;
}

// The monospace code font's "0" width and row height, as the text edit lays it out.
std::pair<float, float> code_font_metrics() {
    // Measured through the same layout code as real text, because the gutter width and the scroll
    // offset of a jump are computed from these numbers.
    ui::gui::LayoutJob job;
    ui::gui::TextFormat format;
    format.face = ui::gui::TextFace::Monospace;
    format.size = highlight::CodeFont{}.size;
    job.append("0", format);
    const ui::gui::Galley galley = ui::gui::layout(job);
    return {galley.width, galley.height};
}

// Step 4 of the file's view: a strip along the bottom of [top, bottom); returns its top.
float status_strip(const Editor& editor, const EditorTab& tab, const FileLanguage& language,
                   std::optional<std::pair<float, float>> side_insets, float top, float bottom,
                   std::pair<std::size_t, std::size_t> line_col) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float left_margin = inset(side_insets ? side_insets->first : 8, 8);
    const float right_margin = inset(side_insets ? side_insets->second : 8, 8);
    const float height = std::max(20.0f, ImGui::GetTextLineHeight() + 6);
    // With a bottom of 600 and a line height of 13, the height is 20 and the strip starts at 580.
    // In an area shorter than the strip, it starts at top.
    const float strip_top = std::max(top, bottom - height);
    const float left = window->WorkRect.Min.x, right = window->WorkRect.Max.x;
    ImDrawList& list = *window->DrawList;
    list.AddRectFilled({left, strip_top}, {right, bottom}, ui::gui::toolkit_color(style.faint_bg_color));
    list.AddLine({left, strip_top}, {right, strip_top}, ui::gui::toolkit_color(style.noninteractive.bg_stroke.color),
                 style.noninteractive.bg_stroke.width);
    // The strip is drawn out of order, below the code view that comes later. The cursor is put
    // back afterwards so that the view starts where the caller left off.
    const ImVec2 saved = window->DC.CursorPos;
    ImGui::SetCursorScreenPos({left + left_margin, strip_top + 3});
    {
        const RightMargin margin(right_margin);
        ImGui::BeginGroup();
        status_bar(line_col.first, line_col.second, language.label, editor.wrap, tab.read_only);
        ImGui::EndGroup();
    }
    window->DC.CursorPos = saved;
    return strip_top;
}

// The byte where 1-based `line` starts; the text's end for a line past it.
std::size_t line_start(std::string_view text, std::uint64_t line) {
    std::size_t at = 0;
    for (std::uint64_t n = 1; n < line; ++n) {
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) return text.size();
        at = lf + 1;
    }
    return at;
}

// Step 9: the active file with its status bar and code view.
void active_file(Editor& editor, std::optional<std::pair<float, float>> side_insets, float top_space,
                 bool show_status_bar) {
    ui::gui::GuiContext& gui = ui::gui::GuiContext::current();
    EditorTab& tab = editor.tabs[editor.active];
    const FileLanguage language = language_of(tab.path);
    const ui::gui::WidgetId id = code_edit_id(tab);

    const std::optional<std::string> mod = mod_of_file(editor.mods_list, tab.path);
    StripRequests strip_requests;
    const ImVec2 area = ImGui::GetCursorScreenPos();
    // The strips are drawn first, because their top edge limits the height left for the status bar
    // and the code view.
    const float strips_top =
        code_strips(editor, mod, area.y, area.y + std::max(ImGui::GetContentRegionAvail().y, 0.0f), strip_requests);
    const int step = panel_commands(editor, tab, language.language == highlight::Language::Script, gui, id);
    // The status bar's line and column: after Format, before the find bar moves the cursor.
    const auto before_pass = code_edit::selection(gui, id, tab.text);
    const FindHighlights found = find_and_replace(editor, tab, gui, id, step);
    const GutterMarks tests = editor.tests.gutter_tests(mod, tab.path, tab.text);
    const auto [zero_width, row_height] = code_font_metrics();
    // The line of a jump that this frame takes (the scroll offset alone does not say it).
    const std::uint64_t jump_line = editor.tests.goto_request ? editor.tests.goto_request->line : 0;
    // Filled when this frame takes a jump into this file. jump_line is read before this call
    // because the call may use the request up.
    const std::optional<float> jump = editor.tests.take_goto_for(tab.path, row_height);
    if (jump) {
        // The caret goes to the line too, so that typing starts there and the status bar says so.
        const std::size_t start = line_start(tab.text, jump_line);
        // Anchor and head are equal, so the jump places a caret and selects nothing.
        code_edit::select_range(editor.code_edit, gui, id, tab.text, start, start);
        ui::gui::focus_text_edit(gui, id);
    }

    // Must run before code_view, which shows the text edit, so that the edit doesn't see events
    // the pass has taken. A change made by the pass turns a preview tab into a kept one.
    if (ui::gui::focused_text_edit(gui) == id &&
        code_edit::code_editor(editor.code_edit, gui, id, tab.text, language.comment_prefix, tab.read_only))
        tab.preview = false;

    const ImVec2 at = ImGui::GetCursorScreenPos();
    float bottom = std::max(at.y, strips_top);
    if (show_status_bar && editor.status_bar)
        bottom = status_strip(editor, tab, language, side_insets, at.y, bottom,
                              ui::gui::line_col(tab.text, before_pass ? std::optional(before_pass->second) : std::nullopt));

    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const GutterMetrics gutter = gutter_metrics(width, tab.text, !tests.empty(), editor.line_numbers, zero_width);
    // ImGui stores the scroll position under the child's ID, so an ID made from the path gives
    // each file its own position when tabs are switched.
    const std::string scroll_id = "code_scroll/" + base::path_to_utf8(tab.path);
    std::optional<std::string> run_request;
    float scroll_y = 0;
    if (ImGui::BeginChild(scroll_id.c_str(), {width, std::max(bottom - at.y, 1.0f)}, ImGuiChildFlags_None,
                          editor.wrap ? ImGuiWindowFlags_None : ImGuiWindowFlags_HorizontalScrollbar)) {
        // The space lies inside the scrolled child, so it scrolls away with the text. It is
        // rounded to 1/32 of a point: 10.02 becomes 10.03125.
        if (top_space > 0) ImGui::Dummy({0, std::round(top_space * 32) / 32});
        // Holds pointers to locals of this function, such as tests and run_request, so it must not
        // be kept beyond the call to code_view.
        CodeViewInputs in;
        in.gutter_width = gutter.width;
        in.gap = gutter.gap;
        in.layouter =
            highlight::code_layouter(editor.layout_cache, language.language, gui.style().dark_mode, editor.wrap);
        in.tab = &tab;
        in.id = id;
        in.line_count = gutter.line_count;
        // Read again and not taken from before_pass, since the find bar, a jump or the pass may
        // have moved the cursor.
        in.primary = code_edit::selection(gui, id, tab.text);
        in.state = &editor.code_edit;
        in.line_numbers = editor.line_numbers;
        in.tests = &tests;
        in.run_request = &run_request;
        for (const code_edit::Match& m : found.matches) in.matches.emplace_back(m.start, m.end);
        in.current_match = found.current;
        in.zero_width = zero_width;
        in.row_height = row_height;
        code_view(in);
        // Set after the view: a child window seen for the first time has no height to scroll
        // in yet, so a scroll given before it would stop at the top; this one waits a frame.
        if (jump) ImGui::SetScrollY(*jump);
        scroll_y = ImGui::GetScrollY();
    }
    // ImGui requires this call even when BeginChild returned false.
    ImGui::EndChild();
    if (side_insets) slide_toolbar(editor.toolbar_slide, scroll_y);
    // The view only records which test to run; it is started after the child window is closed, and
    // only for a file that belongs to a mod.
    if (run_request && mod) {
        editor.tests.open = true;
        editor.tests.run_tests(*mod, *run_request);
    }
    if (mod) apply_strip_requests(editor, *mod, std::move(strip_requests));
}

}  // namespace

FileLanguage language_of(const fs::path& path) {
    const std::string extension = base::path_to_utf8(path.extension());
    // Drops the leading dot, and an empty extension stays empty instead of being cut past its end.
    // The comparison is case-sensitive, and a file named just ".rn" has no extension for
    // std::filesystem, so both ".RN" and that name get the default language.
    const std::string_view ext = std::string_view(extension).substr(extension.empty() ? 0 : 1);
    if (ext == "rn" || ext == "rs") return {highlight::Language::Script, "Rune", "//"};
    if (ext == "vert" || ext == "frag" || ext == "glsl" || ext == "geom") return {highlight::Language::Glsl, "GLSL", "//"};
    return {};
}

// Built from the path and not from the tab's index, so cursor and undo state stay with the file
// when other tabs close.
ui::gui::WidgetId code_edit_id(const EditorTab& tab) { return ui::gui::widget_id("code", base::path_to_utf8(tab.path)); }

std::string tab_hover_text(const fs::path& path, const fs::path& mods) {
    if (base::path_within(mods, path)) return base::path_to_utf8(path.lexically_relative(mods));
    return base::path_to_utf8(path);
}

std::vector<std::string> tab_titles(const std::vector<EditorTab>& tabs) {
    std::vector<std::string> names;
    for (const EditorTab& tab : tabs) names.push_back(base::path_to_utf8(tab.path.filename()));
    // Titles are changed in a copy, so the counting goes on over the bare names. For a/main.rn and
    // b/main.rn both get their folder; if names were changed in place, the second would be counted
    // once and stay "main.rn".
    std::vector<std::string> titles = names;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (std::ranges::count(names, names[i]) < 2) continue;
        const fs::path parent = tabs[i].path.parent_path().filename();
        if (!parent.empty()) titles[i] = fmt::format("{}/{}", base::path_to_utf8(parent), names[i]);
    }
    return titles;
}

// Entries only fill request or close, which apply_requests handles once the row is finished. Close
// here takes the same path as the tab's close button, with its question for modified tabs.
void tab_menu(const EditorTab& tab, std::size_t index, std::optional<TabRequest>& request,
              std::optional<std::size_t>& close) {
    if (tab.preview && menu_entry("Keep open", true)) request = TabRequest{index, "keep"};
    if (menu_entry("Save", tab.modified() && !tab.read_only)) request = TabRequest{index, "save"};
    if (menu_entry("Revert", tab.modified())) request = TabRequest{index, "revert"};
    if (menu_entry("Close", true)) close = index;
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(kDestructiveRed));
    if (menu_entry("Delete file", !tab.read_only)) request = TabRequest{index, "delete"};
    ImGui::PopStyleColor();
}

GutterMetrics gutter_metrics(float available_width, std::string_view text, bool has_tests, bool line_numbers,
                             float zero_width) {
    GutterMetrics m;
    m.narrow = available_width < 520;
    m.line_count = 1;
    // Counts line feeds plus one, so a text that ends in a line feed has an empty last line with
    // its own number.
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) ++m.line_count;
    int digits = 1;
    for (std::size_t n = m.line_count; n >= 10; n /= 10) ++digits;
    m.digits = std::max(digits, m.narrow ? 2 : 3);
    const float extra = has_tests ? 1.4f : m.narrow ? 0.25f : 0.8f;
    // For 120 lines with tests and a "0" 8 wide, this is (3 + 1.4) * 8 = 35.2. Without line
    // numbers the width is 0, whether there are tests or not.
    m.width = line_numbers ? (float(m.digits) + extra) * zero_width : 0;
    m.gap = m.narrow ? 4 : 8;
    return m;
}

// An offset of 0 shows the toolbar and minus its height hides it. At a height of 40, scrolling
// from 100 to 130 gives -30, on to 160 gives -40, and back to 150 gives -30, so it reappears at
// once when the direction turns. Near the top it is always shown in full.
void slide_toolbar(ToolbarSlide& slide, float scroll_y) {
    if (scroll_y <= 1) slide.offset = 0;
    else slide.offset = std::clamp(slide.offset - (scroll_y - slide.last_scroll), -std::max(slide.height, 0.0f), 0.0f);
    slide.last_scroll = scroll_y;
}

void status_bar(std::size_t line, std::size_t column, std::string_view language_label, bool wrap, bool read_only) {
    ui::gui::label(fmt::format("Ln {}, Col {}", line, column));
    editor::code_status_row(language_label, wrap, read_only);
}

void code_panel_ui(Editor& editor, scripting::ModRunner& runner, std::optional<std::pair<float, float>> side_insets,
                   float top_space, bool show_status_bar) {
    if (editor.tabs.empty()) {
        const std::string hint = empty_panel_hint();
        const ImVec2 size = ImGui::CalcTextSize(hint.c_str());
        const ImVec2 avail = ImGui::GetContentRegionAvail(), at = ImGui::GetCursorScreenPos();
        // Centres the hint; in a panel smaller than the hint the offset is 0, so its beginning
        // stays visible.
        ImGui::SetCursorScreenPos({at.x + std::max(avail.x - size.x, 0.0f) / 2, at.y + std::max(avail.y - size.y, 0.0f) / 2});
        ui::gui::label(hint);
        return;
    }
    // The index may lie past the end if tabs were removed elsewhere. The list isn't empty here, so
    // the subtraction can't wrap around.
    editor.active = std::min(editor.active, editor.tabs.size() - 1);
    const std::vector<std::string> titles = tab_titles(editor.tabs);
    std::optional<TabRequest> request;
    std::optional<std::size_t> close;
    // With space reserved at the top no tab row is drawn here, so request and close stay empty and
    // apply_requests does nothing.
    if (top_space <= 0) {
        if (side_insets) {
            const float left = std::clamp(std::round(side_insets->first), -128.0f, 127.0f);
            const float right = std::clamp(std::round(side_insets->second), -128.0f, 127.0f);
            const float x = ImGui::GetCursorScreenPos().x;
            ImGui::SetCursorScreenPos({x + left, ImGui::GetCursorScreenPos().y + 2});
            {
                const RightMargin margin(right);
                tab_row(editor, titles, request, close);
            }
            // Returns to the original left edge, so that the inset applies to the tab row and not
            // to what follows.
            ImGui::SetCursorScreenPos({x, ImGui::GetCursorScreenPos().y + 2});
        } else {
            tab_row(editor, titles, request, close);
        }
    }
    // After a close the tab list may be empty or the active index may mean another tab, so nothing
    // below may run in this frame.
    if (apply_requests(editor, runner, request, close)) return;
    EditorTab& tab = editor.tabs[editor.active];
    if (tab.changed_on_disk) disk_banner(editor, tab);
    // While a review for this very file is open it replaces the code view, so the input pass
    // doesn't run; other tabs show as usual.
    if (editor.review && editor.review->path == tab.path)
        return proposal_review(editor, ui::gui::GuiContext::current(), runner);
    active_file(editor, side_insets, top_space, show_status_bar);
}

}  // namespace code_panel
}  // namespace editor
