// Our text edit: undo grouping on the frame clock, the mouse, focus and the keys it keeps.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"
#include "ui/gui/undo_history.h"

using namespace ui;
using namespace ui::gui;

TEST(UndoHistory, GroupsChangesByStableTimeAndFluxTime) {
    UndoHistory undo;
    undo.feed_state(0, {0, 0}, "");
    undo.feed_state(0.1, {1, 1}, "a");
    undo.feed_state(0.5, {2, 2}, "ab");
    EXPECT_EQ(undo.size(), 1u) << "still changing";
    undo.feed_state(1.6, {2, 2}, "ab");
    EXPECT_EQ(undo.size(), 2u) << "a point once stable for 1 s";
    std::string text = "ab";
    for (double t = 2; t < 33; t += 0.5) {
        text += 'x';
        undo.feed_state(t, {0, 0}, text);
    }
    EXPECT_EQ(undo.size(), 3u) << "at least one point in 30 s of continuous change";

    auto back = undo.undo({0, 0}, text + "y");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text.substr(0, 2), "ab");
    auto again = undo.undo(back->range, back->text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, "ab");
    auto forward = undo.redo(again->range, again->text);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->text, back->text);

    UndoHistory small({3, 1.0, 30.0});
    for (int i = 0; i < 10; ++i) small.add_undo({{0, 0}, std::to_string(i)});
    small.add_undo({{0, 0}, "9"});
    EXPECT_EQ(small.size(), 3u) << "the oldest points go; an equal newest point is not added";
}

namespace {

struct EditHarness {
    GuiContext gui{components::gui_theme()};
    std::string text = "first line\nsecond line";
    WidgetId id = widget_id("test", "edit");
    bool code = false;
    double time = 0;
    TextEditResponse last;
    std::shared_ptr<const LayoutJob> job;

    GuiFrameOutput frame(std::vector<GuiInputEvent> events = {}) {
        time += 0.1;
        return gui.run({400, 300, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 300});
            ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration);
            TextEditOptions options{id, [&](std::string_view t, float) {
                                        if (!job || job->text != t) {
                                            LayoutJob j;
                                            j.append(t, {TextFace::Monospace, 13, 0, {255, 255, 255, 255}, {}, 0, {}});
                                            job = std::make_shared<const LayoutJob>(std::move(j));
                                        }
                                        return TextEditLayout{job, INFINITY};
                                    },
                                    0, 0, code, true};
            last = text_edit(text, options);
            ImGui::End();
        });
    }
    // The screen point of a character index.
    std::pair<float, float> point_of(std::size_t index) {
        const auto r = cursor_rect(last.galley->rows, *last.row_starts, index);
        return {last.origin_x + r.min_x + 1, last.origin_y + r.min_y + 3};
    }
};

}  // namespace

TEST(TextEdit, ClickDragTypeAndUndo) {
    EditHarness h;
    h.frame();
    auto [x, y] = h.point_of(6);
    h.frame({input::PointerMoved{x, y}});
    h.frame({input::PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    EXPECT_TRUE(h.last.clicked);
    EXPECT_EQ(focused_text_edit(h.gui), h.id);
    auto [x2, y2] = h.point_of(17);
    h.frame({input::PointerMoved{x2, y2}});
    h.frame({input::PointerButtonEvent{x2, y2, PointerButton::Primary, false, {}}});
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{17, 6})) << "a drag selects";
    const auto out = h.frame({input::Copy{}, input::Text{"X"}});
    EXPECT_EQ(out.copied_texts, (std::vector<std::string>{"line\nsecond"}));
    EXPECT_EQ(h.text, "first X line");
    EXPECT_TRUE(out.wants_text_input);
    h.frame({input::Key{ImGuiKey_Z, true, false, {.ctrl = true, .command = true}}});
    EXPECT_EQ(h.text, "first line\nsecond line");
    h.frame({input::Key{ImGuiKey_Z, true, false, {.ctrl = true, .shift = true, .command = true}}});
    EXPECT_EQ(h.text, "first X line");
}

TEST(TextEdit, CodeModeKeepsTabAndEscapeFromTheNavigation) {
    EditHarness h;
    h.code = true;
    h.frame();
    focus_text_edit(h.gui, h.id);
    h.frame();
    text_edit_state(h.gui, h.id).cursor = CharRange{0, 0};
    h.frame({input::Key{ImGuiKey_Tab, true, false, {}}, input::Key{ImGuiKey_Escape, true, false, {}},
             input::Key{ImGuiKey_DownArrow, true, false, {}}, input::Text{"y"}});
    EXPECT_EQ(h.text, "\tfirst line\nsecoynd line") << "Down keeps the caret's x: after the tab's width";
    EXPECT_EQ(focused_text_edit(h.gui), h.id) << "Escape keeps the focus in code mode";

    h.code = false;
    h.frame({input::Key{ImGuiKey_Escape, true, false, {}}});
    EXPECT_FALSE(focused_text_edit(h.gui)) << "elsewhere Escape gives the focus up";
    h.frame({input::Text{"z"}});
    EXPECT_EQ(h.text, "\tfirst line\nsecoynd line");
}

TEST(TextEdit, TheNavigationTakesNoKeyWhileTheEditHasTheFocus) {
    GuiContext gui{components::gui_theme()};
    std::string text = "abc";
    const WidgetId id = widget_id("test", "nav");
    std::shared_ptr<const LayoutJob> job;
    ImGuiID button = 0;
    double time = 0;
    auto frame = [&](std::vector<GuiInputEvent> events) {
        return gui.run({400, 300, 1, time += 0.1, std::move(events)}, [&] {
            ImGui::Begin("nav");
            ImGui::Button("Other");
            button = ImGui::GetItemID();
            TextEditOptions options{id, [&](std::string_view t, float) {
                                        LayoutJob j;
                                        j.append(t, {TextFace::Monospace, 13, 0, {255, 255, 255, 255}, {}, 0, {}});
                                        job = std::make_shared<const LayoutJob>(std::move(j));
                                        return TextEditLayout{job, INFINITY};
                                    },
                                    200, 100, true, true};
            text_edit(text, options);
            ImGui::End();
        });
    };
    frame({});
    focus_text_edit(gui, id);
    frame({});
    const ImGuiID before = gui.toolkit()->NavId;
    for (ImGuiKey key : {ImGuiKey_Tab, ImGuiKey_UpArrow, ImGuiKey_Escape}) {
        frame({input::Key{key, true, false, {}}});
        frame({input::Key{key, false, false, {}}});
    }
    EXPECT_NE(before, button) << "the edit holds the navigation's focus";
    EXPECT_EQ(gui.toolkit()->NavId, before) << "Tab and the arrows stayed with the edit";
    EXPECT_EQ(focused_text_edit(gui), id);
    EXPECT_TRUE(gui.wants_keyboard());
    EXPECT_EQ(text, "\tabc");
}
