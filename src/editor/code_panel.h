#pragma once
// The editor's text area: the row of open files, what the user asked of them, the disk-change
// banner, then the active file in the code view with its gutter and the status bar. It keeps
// nothing between frames; what lasts lives in the Editor or in GUI memory, and every request a
// widget makes is applied after the widgets of that frame are drawn.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "editor/highlight.h"
#include "ui/gui/text_edit.h"

namespace scripting {
class ModRunner;
}

namespace editor {

// "Pick a file from the mod list to edit it.\n" and the Ctrl+S chord, in a GUI frame.
std::string empty_panel_hint();

namespace code_panel {

// How a file is highlighted, labelled in the status bar and commented, by its extension.
struct FileLanguage {
    highlight::Language language = highlight::Language::Plain;
    std::string_view label = "Text";
    std::optional<std::string_view> comment_prefix;
};
FileLanguage language_of(const std::filesystem::path& path);

// The identifier of the text edit of a tab's file: ("code", its path).
ui::gui::WidgetId code_edit_id(const EditorTab& tab);

// A tab's hover text: its path relative to the mods folder, or whole when it lies outside.
std::string tab_hover_text(const std::filesystem::path& path, const std::filesystem::path& mods);

// Every tab's shown title: its file name, or "folder/name" while another tab has the same name.
std::vector<std::string> tab_titles(const std::vector<EditorTab>& tabs);

// What the user asked of one tab in a frame: "keep", "save", "revert" or "delete".
struct TabRequest {
    std::size_t tab = 0;
    std::string action;
    bool operator==(const TabRequest&) const = default;
};
// The entries of a tab's context menu, run inside the open menu.
void tab_menu(const EditorTab& tab, std::size_t index, std::optional<TabRequest>& request,
              std::optional<std::size_t>& close);

// Space the line numbers and test marks take left of the code.
struct GutterMetrics {
    bool narrow = false;
    std::size_t line_count = 1;
    int digits = 3;
    float width = 0;  // 0 while line numbers are hidden
    float gap = 8;
};
GutterMetrics gutter_metrics(float available_width, std::string_view text, bool has_tests, bool line_numbers,
                             float zero_width);

// Moves the touch toolbar with the code view's scrolling: back to 0 at the top, else by
// what the view scrolled since last time, between minus the toolbar's height and 0.
void slide_toolbar(ToolbarSlide& slide, float scroll_y);

// The label "Ln {}, Col {}" and, against the right edge, the language with its flags.
void status_bar(std::size_t line, std::size_t column, std::string_view language_label, bool wrap, bool read_only);

// What the code panel hands the code view each frame.
struct CodeViewInputs {
    float gutter_width = 0, gap = 8;
    ui::gui::TextLayouter layouter;
    EditorTab* tab = nullptr;
    ui::gui::WidgetId id = 0;
    std::size_t line_count = 1;
    std::optional<std::pair<std::size_t, std::size_t>> primary;  // before this frame's text edit
    CodeEditState* state = nullptr;
    bool line_numbers = true;
    const GutterMarks* tests = nullptr;
    std::optional<std::string>* run_request = nullptr;
    std::vector<std::pair<std::size_t, std::size_t>> matches;  // the find bar's, in bytes
    std::optional<std::size_t> current_match;
    float zero_width = 8, row_height = 13;
};
// The editable, highlighted text with its gutter, find matches and extra cursors.
void code_view(const CodeViewInputs& in);

// Side insets (left, right) in points come from layouts that leave room at the screen's edges;
// a positive top space hides the tab row under a toolbar that lies over it.
void code_panel_ui(Editor& editor, scripting::ModRunner& runner, std::optional<std::pair<float, float>> side_insets,
                   float top_space, bool show_status_bar);

}  // namespace code_panel
}  // namespace editor
