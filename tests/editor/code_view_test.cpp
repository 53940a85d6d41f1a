// The code view's gutter, mouse cursors and scroll requests, and the metrics the code panel
// gives it, in headless GUI frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "editor/code_edit_pass.h"
#include "editor/code_layouter.h"
#include "editor/code_panel.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/char_index.h"
#include "ui/gui/context.h"

using editor::code_panel::gutter_metrics;
using editor::code_panel::slide_toolbar;

// Each row gives a panel width, a text and two switches, then the digit count, gutter width and
// gap they must produce. The last argument makes a zero 10 points wide, so widths are written in
// zeros: 3.8 stands for a gutter of 38 points.
TEST(CodeViewMetrics, Gutter) {
    struct Case {
        float width;
        std::string text;
        bool tests, numbers;
        int digits;
        float width_in_zeros, gap;
    };
    // Each newline starts one more line, so 12344 newlines make 12345 lines and need five digits,
    // while 8 make 9 lines.
    const std::string lines_12345(12344, '\n'), lines_9(8, '\n');
    // The digit count has a floor that depends on the panel: 9 lines still get two digits at width
    // 400, and an empty text gets three at 800. The rows for 519 and 520 pin the switch between
    // the two layouts, from two digits with gap 4 to three digits with gap 8. Hidden numbers bring
    // the width to 0 but leave digits and gap alone.
    for (const Case& c : std::vector<Case>{{800, "", false, true, 3, 3.8f, 8},
                                           {800, lines_12345, false, true, 5, 5.8f, 8},
                                           {400, lines_9, false, true, 2, 2.25f, 4},
                                           {519, "", true, true, 2, 3.4f, 4},
                                           {520, "", true, true, 3, 4.4f, 8},
                                           {800, "", false, false, 3, 0, 8}}) {
        const auto m = gutter_metrics(c.width, c.text, c.tests, c.numbers, 10);
        EXPECT_EQ(m.digits, c.digits) << c.width << " " << c.text.size();
        EXPECT_FLOAT_EQ(m.width, c.width_in_zeros * 10) << c.width << " " << c.text.size();
        EXPECT_EQ(m.gap, c.gap);
        // These texts hold nothing but newlines, so their size plus one is their line count.
        EXPECT_EQ(m.line_count, c.text.size() + 1);
    }
}

TEST(CodeViewMetrics, TheTouchToolbarSlidesWithTheScrolling) {
    // The toolbar is 40 points high. The offset moves against each scroll change and stays between
    // -40 and 0: 30 to 80 would give -80 and stops at -40, 80 to 60 gives -20, and 60 to 1 would
    // give 39 and stops at 0.
    editor::ToolbarSlide slide{0, 40, 0};
    slide_toolbar(slide, 30);
    EXPECT_EQ(slide.offset, -30);
    slide_toolbar(slide, 80);
    EXPECT_EQ(slide.offset, -40) << "never past the toolbar's height";
    slide_toolbar(slide, 60);
    EXPECT_EQ(slide.offset, -20) << "scrolling back up brings it back";
    slide_toolbar(slide, 1);
    EXPECT_EQ(slide.offset, 0);
    EXPECT_EQ(slide.last_scroll, 1);
}

namespace {

// frame() hands this row height to the code view and at_row() computes with it, so clicks land on
// the intended row only while both use the one value.
constexpr float kRow = 13;

// One code view in a scroll area of a 600 x 400 window.
struct CodeViewHarness {
    // The tab, edit state, layout cache and marks live here because the view is drawn anew each
    // frame and gets them by pointer or reference. Tests change them between frames, and the next
    // frame() picks the change up.
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::EditorTab tab;
    editor::CodeEditState state;
    editor::highlight::LayoutCache cache;
    editor::GutterMarks tests;
    std::optional<std::string> run_request;
    ui::gui::WidgetId id;
    // Holds the last frame's result only, so the cursor and node bounds a test reads are those of
    // the latest frame().
    ui::gui::GuiFrameOutput out;
    bool wrap = false, line_numbers = true;
    std::optional<float> set_scroll_x;  // for the next frame
    float scroll_y = 0;
    double time = 0;

    // Accessibility output has to be on before the first frame, since code_node() finds the view
    // through it. That first frame runs here so that at_row() has bounds to work with as soon as
    // the harness exists.
    explicit CodeViewHarness(std::string text) {
        tab.path = "/mods/m/view.rn";
        tab.text = tab.saved_text = std::move(text);
        id = editor::code_panel::code_edit_id(tab);
        gui.set_accessibility_output(true);
        frame();
    }

    // Runs one frame with the given input, 0.05 further on in time. The window is put at the
    // origin without decoration, which keeps screen points predictable.
    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        out = gui.run({600, 400, 1, time += 0.05, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 400});
            ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration);
            // The exchange empties the request, so it acts on one frame and later scrolling is
            // left alone. The -1 keeps the vertical scroll as it is. The call must come right
            // before BeginChild, because it applies to the next window begun.
            if (set_scroll_x) ImGui::SetNextWindowScroll({*std::exchange(set_scroll_x, std::nullopt), -1});
            ImGui::BeginChild("scroll", {0, 0}, ImGuiChildFlags_None,
                              wrap ? ImGuiWindowFlags_None : ImGuiWindowFlags_HorizontalScrollbar);
            editor::code_panel::CodeViewInputs in;
            // The gutter_point helper of the first CodeView test steps 40 to the left of the text
            // edit and relies on this width.
            in.gutter_width = line_numbers ? 40 : 0;
            in.layouter = editor::highlight::code_layouter(cache, editor::highlight::Language::Script, true, wrap);
            in.tab = &tab;
            in.id = id;
            in.line_count = 1 + std::size_t(std::ranges::count(tab.text, '\n'));
            in.primary = editor::code_edit::selection(gui, id, tab.text);
            in.state = &state;
            in.line_numbers = line_numbers;
            in.tests = &tests;
            in.run_request = &run_request;
            in.row_height = kRow;
            editor::code_panel::code_view(in);
            // GetScrollY reads the current window, so it has to be called before EndChild.
            scroll_y = ImGui::GetScrollY();
            ImGui::EndChild();
            ImGui::End();
        });
    }

    // Finds the text edit by the start of its label and returns null if the last frame drew none.
    // The pointer leads into `out`, which the next frame() replaces, so fetch it again after each
    // frame.
    const ui::gui::AccessNode* code_node() const {
        for (const auto& [i, n] : out.accessibility->nodes)
            if (n.label && n.label->starts_with("Code, ")) return &n;
        return nullptr;
    }
    // The screen point of a row's middle, `x` points into the text edit (negative: the gutter).
    std::pair<float, float> at_row(std::size_t row, float x) const {
        const auto& b = *code_node()->bounds;
        // The 4 is the inset of the text from the edit's corner, and the half row aims at the
        // middle: row 1 lies 4 + 13 * 1.5 = 23.5 below the top. Rows are drawn rows, so a wrapped
        // line takes up several.
        return {b[0] + 4 + x, b[1] + 4 + kRow * (float(row) + 0.5f)};
    }
    // Press and release go into separate frames. The modifiers are announced before the press, so
    // an Alt+click is seen as one from its first event.
    void click_at(std::pair<float, float> p, ui::gui::Modifiers mods = {}) {
        frame({ui::gui::input::ModifiersChanged{mods}, ui::gui::input::PointerMoved{p.first, p.second},
               ui::gui::input::PointerButtonEvent{p.first, p.second, ui::gui::PointerButton::Primary, true, mods}});
        frame({ui::gui::input::PointerButtonEvent{p.first, p.second, ui::gui::PointerButton::Primary, false, mods}});
        // Lets go of the modifiers, or a later plain click would start with Alt still held.
        frame({ui::gui::input::ModifiersChanged{}});
    }
    // Takes a byte offset but stores character indices, as the text edit counts characters. Equal
    // ends make a bare cursor with nothing selected. Tests run a frame() afterwards, before they
    // click.
    void place(std::size_t byte) {
        ui::gui::text_edit_state(gui, id).cursor =
            ui::gui::CharRange{ui::gui::char_index_of(tab.text, byte), ui::gui::char_index_of(tab.text, byte)};
    }
    std::size_t primary_head() { return editor::code_edit::selection(gui, id, tab.text)->second; }
};

}  // namespace

TEST(CodeView, TheGutterRunsTheTestOfTheLineUnderThePointer) {
    // Line 1 wraps over several rows; line 2 has a mark without a test.
    CodeViewHarness view("#[test] " + std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z') +
                         "\nfn tested() {}\n");
    view.wrap = true;
    // Marks are keyed by line number counted from 1. The first member names the test to run, and
    // nullopt makes a mark that only shows.
    view.tests[1] = {"tested", "\u25B6", {120, 120, 120, 255}};
    view.tests[2] = {std::nullopt, "\u25CF", {240, 110, 100, 255}};
    view.frame();
    view.frame();
    // Only the height comes from at_row(); the left position is taken from the bounds of the last
    // frame, so the view must have been drawn in its present layout.
    const auto gutter_point = [&](std::size_t row) {
        auto p = view.at_row(row, 0);
        p.first = view.code_node()->bounds->at(0) - 40;  // inside the gutter, left of the text edit
        return p;
    };
    view.frame({ui::gui::input::PointerMoved{gutter_point(1).first, gutter_point(1).second}});
    view.frame();
    EXPECT_EQ(view.out.cursor, ui::gui::CursorIcon::PointingHand) << "a continuation row belongs to the same line";
    view.click_at(gutter_point(1));
    EXPECT_EQ(view.run_request, "tested");

    view.run_request.reset();
    // Line 2 starts after the wrapped rows of line 1: find it as the first row past them.
    std::size_t row = 1;
    while (row < 10) {
        view.frame({ui::gui::input::PointerMoved{gutter_point(row).first, gutter_point(row).second}});
        view.frame();
        if (view.out.cursor != ui::gui::CursorIcon::PointingHand) break;
        ++row;
    }
    ASSERT_LT(row, 10u);
    EXPECT_GT(row, 1u) << "line 1 wraps";
    view.click_at(gutter_point(row));
    EXPECT_EQ(view.run_request, std::nullopt) << "a mark without a test runs nothing";

    // Scrolled sideways, the gutter stays at the left of what shows.
    view.tab.text = "#[test] " + std::string(300, 'w') + "\nfn tested() {}\n";
    view.wrap = false;
    view.frame();
    view.set_scroll_x = 400;
    view.frame();
    view.frame();
    EXPECT_LT(view.code_node()->bounds->at(0), -300) << "the code scrolled off to the left";
    // The text edit's left edge is now far outside the window, so the pointer takes x = 10 from
    // the window itself and only the height from the row.
    view.frame({ui::gui::input::PointerMoved{10, view.at_row(0, 0).second}});
    view.frame();
    EXPECT_EQ(view.out.cursor, ui::gui::CursorIcon::PointingHand);

    view.line_numbers = false;
    view.frame();
    view.click_at(gutter_point(0));
    EXPECT_EQ(view.run_request, std::nullopt) << "no gutter while line numbers are hidden";
}

TEST(CodeView, AltClickAddsACursorAndAPlainClickDropsThem) {
    CodeViewHarness view("abc\ndef\nghi\n");
    view.place(1);
    view.frame();
    view.click_at(view.at_row(1, 1), {.alt = true});
    EXPECT_EQ(view.state.extra_cursors, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 1}}));
    EXPECT_EQ(view.state.owner, view.id);
    EXPECT_GE(view.primary_head(), 4u) << "the click placed the primary cursor on line 2";

    view.place(1);
    view.frame();
    view.click_at(view.at_row(2, 1), {.alt = true});
    EXPECT_EQ(view.state.extra_cursors.size(), 1u) << "the old place is not added twice";

    view.click_at(view.at_row(0, 1));
    EXPECT_TRUE(view.state.extra_cursors.empty());

    // Cursors of another file's text edit go before the first Alt+click here.
    view.state.extra_cursors = {{7, 7}};
    // An owner other than this view's id marks {7, 7} as foreign. The Alt+click discards it and
    // keeps only the place the primary cursor just left.
    view.state.owner = 12345;
    view.place(2);
    view.frame();
    view.click_at(view.at_row(1, 1), {.alt = true});
    EXPECT_EQ(view.state.extra_cursors, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2, 2}}));
}

TEST(CodeView, ScrollRequestsWithinTheTextAreServedAndOthersDropped) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "let line = " + std::to_string(i) + ";\n";
    CodeViewHarness view(text);
    view.state.scroll_request = {true, text.size() + 5};
    view.frame();
    // The request is cleared whether it was served or not, so a bad offset can't linger and fire
    // once the text has grown.
    EXPECT_FALSE(view.state.scroll_request.set);
    view.frame();
    EXPECT_EQ(view.scroll_y, 0) << "past the end of the text: dropped";

    view.state.scroll_request = {true, text.find("line = 200")};
    view.frame();
    view.frame();
    EXPECT_GT(view.scroll_y, 150 * kRow);
    EXPECT_LT(view.scroll_y, 202 * kRow);

    // Extra cursors that an edit elsewhere left past the end are not drawn, and nothing breaks.
    view.tab.text = "short";
    view.state.extra_cursors = {{2, 3}, {4, 900}};
    // With this view as owner the cursors count as its own, so the one reaching to 900 in a text
    // of 5 bytes does get to the drawing code.
    view.state.owner = view.id;
    view.frame();
    EXPECT_EQ(view.tab.text, "short");
}

TEST(CodeView, AReadOnlyFileIsLabelledAndNeverChanges) {
    CodeViewHarness view("fixed\n");
    view.tab.read_only = true;
    view.frame();
    EXPECT_EQ(view.code_node()->label, "Code, view.rn, read only");
    view.click_at(view.at_row(0, 2));
    view.frame({ui::gui::input::Text{"x"}, ui::gui::input::Key{ImGuiKey_Backspace, true, false, {}}});
    EXPECT_EQ(view.tab.text, "fixed\n");
    // The click gave a read-only view no focus, so the typed text and the Backspace had nowhere to
    // go.
    EXPECT_NE(ui::gui::focused_text_edit(view.gui), view.id);

    view.tab.read_only = false;
    view.tab.preview = true;
    view.frame();
    EXPECT_EQ(view.code_node()->label, "Code, view.rn");
    view.click_at(view.at_row(0, 2));
    view.frame({ui::gui::input::Text{"x"}});
    EXPECT_NE(view.tab.text, "fixed\n");
    EXPECT_FALSE(view.tab.preview) << "an edit keeps the tab";
}

TEST(CodeView, WithoutWrapTheViewScrollsSidewaysAndWithWrapNot) {
    CodeViewHarness view(std::string(400, 'w') + "\n");
    // Bounds entries 0 and 2 are the left and right edge. Unwrapped, the line runs past 1000 in a
    // window 600 wide; wrapped, the right edge must stay inside the window.
    view.frame();
    // The text edit grows with its text, so the scroll area holds a line wider than itself.
    EXPECT_GT(view.code_node()->bounds->at(2) - view.code_node()->bounds->at(0), 1000);
    view.wrap = true;
    view.frame();
    view.frame();
    EXPECT_LT(view.code_node()->bounds->at(2), 601);
}
