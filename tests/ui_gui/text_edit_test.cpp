// Our text edit: undo grouping on the frame clock, the mouse, focus and the keys it keeps.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/draws.h"
#include "ui/gui/text_edit.h"
#include "ui/gui/undo_history.h"

using namespace ui::gui;
using namespace ui::gui;

// The history is fed by hand with times in seconds, so no real clock is involved. The first state
// counts as a point, while later ones wait until the text has stood still for 1 s or kept changing
// for 30 s.
TEST(UndoHistory, GroupsChangesByStableTimeAndFluxTime) {
    UndoHistory undo;
    undo.feed_state(0, {0, 0}, "");
    undo.feed_state(0.1, {1, 1}, "a");
    undo.feed_state(0.5, {2, 2}, "ab");
    EXPECT_EQ(undo.size(), 1u) << "still changing";
    // The text last changed at 0.5, so it has now been still for 1.1 s. The same state is fed
    // again because the history learns of time only through these calls.
    undo.feed_state(1.6, {2, 2}, "ab");
    EXPECT_EQ(undo.size(), 2u) << "a point once stable for 1 s";
    std::string text = "ab";
    // Steps of 0.5 s from 2 to 32.5 never leave the text still for the 1 s a stable point needs,
    // so the one point gained here comes from the 30 s limit.
    for (double t = 2; t < 33; t += 0.5) {
        text += 'x';
        undo.feed_state(t, {0, 0}, text);
    }
    EXPECT_EQ(undo.size(), 3u) << "at least one point in 30 s of continuous change";

    // The state passed in differs from the newest point, so undo returns that point, and the next
    // undo goes one further back. Each call is given the state on screen, which the opposite call
    // can hand back: the redo below returns the text passed to the second undo.
    auto back = undo.undo({0, 0}, text + "y");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text.substr(0, 2), "ab");
    auto again = undo.undo(back->range, back->text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, "ab");
    auto forward = undo.redo(again->range, again->text);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->text, back->text);

    // The first setting caps the points at 3. Ten points "0" to "9" leave "7", "8" and "9", and
    // the second "9" matches the newest in both caret and text.
    UndoHistory small({3, 1.0, 30.0});
    for (int i = 0; i < 10; ++i) small.add_undo({{0, 0}, std::to_string(i)});
    small.add_undo({{0, 0}, "9"});
    EXPECT_EQ(small.size(), 3u) << "the oldest points go; an equal newest point is not added";
}

namespace {

// One edit alone in a 400 by 300 window, driven a frame at a time. The context lives as long as
// the harness, so focus, caret, scroll and undo carry over between frames.
struct EditHarness {
    GuiContext gui{ui::components::gui_theme()};
    std::string text = "first line\nsecond line";
    WidgetId id = widget_id("test", "edit");
    bool code = false;
    double time = 0;
    TextEditResponse last;
    std::shared_ptr<const LayoutJob> job;
    // Runs inside the window straight after the edit is drawn. Every frame calls it, and calling
    // an empty `std::function` throws, hence the default that does nothing.
    std::function<void()> after_edit = [] {};

    GuiFrameOutput frame(std::vector<GuiInputEvent> events = {}) {
        time += 0.1;
        return gui.run({400, 300, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 300});
            ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration);
            TextEditOptions options{id, [&](std::string_view t, float) {
                                        // A new job is built only when the text has changed; an
                                        // unchanged text gets the same shared job back.
                                        if (!job || job->text != t) {
                                            LayoutJob j;
                                            j.append(t, {TextFace::Monospace, 13, 0, {255, 255, 255, 255}, {}, 0, {}});
                                            job = std::make_shared<const LayoutJob>(std::move(j));
                                        }
                                        return TextEditLayout{job, INFINITY};
                                    },
                                    0, 0, code, true};
            last = text_edit(text, options);
            after_edit();
            ImGui::End();
        });
    }
    // The screen point of a character index.
    std::pair<float, float> point_of(std::size_t index) {
        // Needs a frame before it, since it reads the last frame's galley and row starts, and its
        // result goes stale once a frame changes the text or the scroll. The added 1 and 3 points
        // put the spot just inside the character instead of on its corner.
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
    // The moving end comes first in the range and the anchor second, so a drag from 6 to 17 gives
    // {17, 6} and not the sorted pair.
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{17, 6})) << "a drag selects";
    // Both events arrive in one frame and are applied in order: the copy must take the selection
    // before the typed "X" replaces it, or there would be nothing left to copy.
    const auto out = h.frame({input::Copy{}, input::Text{"X"}});
    EXPECT_EQ(out.copied_texts, (std::vector<std::string>{"line\nsecond"}));
    EXPECT_EQ(h.text, "first X line");
    EXPECT_TRUE(out.wants_text_input);
    h.frame({input::Key{ImGuiKey_Z, true, false, {.ctrl = true, .command = true}}});
    EXPECT_EQ(h.text, "first line\nsecond line");
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{17, 6})) << "undo brings back the selection it replaced";
    h.frame({input::Key{ImGuiKey_Z, true, false, {.ctrl = true, .shift = true, .command = true}}});
    EXPECT_EQ(h.text, "first X line");
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{7, 7})) << "and so does redo";
}

// Keys typed before the next frame come with their text only while text input is on: it is on
// from the frame a click gives the edit the focus, and through the frames where a click beside
// it hands the focus straight back after the edit was drawn (a click below the code).
TEST(TextEdit, TextInputIsOnFromTheFrameTheEditTakesTheFocus) {
    EditHarness h;
    h.frame();
    auto [x, y] = h.point_of(6);
    EXPECT_FALSE(h.frame({input::PointerMoved{x, y}}).wants_text_input);
    EXPECT_TRUE(h.frame({input::PointerButtonEvent{x, y, PointerButton::Primary, true, {}}}).wants_text_input);
    h.frame({input::PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});

    // Captures `h` by reference and is swapped out again before the release frame, so that frame
    // relies on the focus handed back in the press frame alone.
    h.after_edit = [&] { focus_text_edit(h.gui, h.id); };
    const float beside = 500;
    EXPECT_TRUE(h.frame({input::PointerButtonEvent{beside, beside, PointerButton::Primary, true, {}}}).wants_text_input);
    h.after_edit = [] {};
    EXPECT_TRUE(h.frame({input::PointerButtonEvent{beside, beside, PointerButton::Primary, false, {}}}).wants_text_input);
    EXPECT_EQ(focused_text_edit(h.gui), h.id);
    // The caret is still at 6 from the first click: the click beside the edit did not move it, so
    // the "X" goes in front of "line".
    h.frame({input::Text{"X"}});
    EXPECT_EQ(h.text, "first Xline\nsecond line");
}

TEST(UndoHistory, UndoPutsTheCaretWhereTheChangeBegan) {
    UndoHistory undo;
    undo.feed_state(0, {0, 0}, "let p = 1;");  // the file opens with the caret at its start
    // While the text is unchanged, a new caret replaces the one kept with the point, which so ends
    // up with the last caret before the change: 9, between "1" and ";". The "2" typed there moves
    // the caret to 10.
    undo.feed_state(5, {9, 9}, "let p = 1;");  // the caret walks to the change and stays
    undo.feed_state(6, {10, 10}, "let p = 12;");
    // The text has been still for 2 s, so "let p = 12;" is now a point itself. Undo has to pass
    // over it, as it equals the present state, and return the one before.
    undo.feed_state(8, {10, 10}, "let p = 12;");
    auto back = undo.undo({10, 10}, "let p = 12;");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "let p = 1;");
    EXPECT_EQ(back->range, (CharRange{9, 9})) << "where the typing started, not where the file opened";

    // A point given with its caret, after the change was made, keeps that caret.
    undo.add_undo({{4, 4}, "let q = 1;"});
    // The first state fed after the point already holds the changed text, so its caret 6 belongs
    // to the new text and must not overwrite the 4 given with the point.
    undo.feed_state(9, {6, 6}, "let qq = 1;");
    undo.feed_state(11, {6, 6}, "let qq = 1;");
    EXPECT_EQ(undo.undo({6, 6}, "let qq = 1;")->range, (CharRange{4, 4}));
}

TEST(UndoHistory, TypingElsewhereWithinTheStableTimeIsAStepOfItsOwn) {
    UndoHistory undo;
    undo.feed_state(0, {4, 4}, "ab\ncd");
    undo.feed_state(0.1, {5, 5}, "ab\ncxd");
    // Only 0.1 s has passed since the "x", so time alone would merge the two edits. The caret's
    // jump from 5 to 0 with the text unchanged is what closes the first step.
    undo.feed_state(0.2, {0, 0}, "ab\ncxd");  // the caret goes up to the first line
    undo.feed_state(0.3, {1, 1}, "yab\ncxd");
    undo.feed_state(2, {1, 1}, "yab\ncxd");
    auto back = undo.undo({1, 1}, "yab\ncxd");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "ab\ncxd") << "only the typing at the first line is undone";
    EXPECT_EQ(back->range, (CharRange{0, 0})) << "and the caret goes back to where it began";
    back = undo.undo(back->range, back->text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "ab\ncd");
    EXPECT_EQ(back->range, (CharRange{4, 4}));
}

TEST(TextEdit, CodeModeKeepsTabAndEscapeFromTheNavigation) {
    EditHarness h;
    h.code = true;
    h.frame();
    focus_text_edit(h.gui, h.id);
    h.frame();
    text_edit_state(h.gui, h.id).cursor = CharRange{0, 0};
    // The events act in order within one frame. Tab inserts "\t" and leaves the caret after it,
    // Escape changes nothing, Down goes to the same x in the second row, four monospace characters
    // in, and "y" lands between "seco" and "nd". If Tab or Escape moved the focus away, the "y"
    // would be lost.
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
    GuiContext gui{ui::components::gui_theme()};
    std::string text = "abc";
    const WidgetId id = widget_id("test", "nav");
    std::shared_ptr<const LayoutJob> job;
    ImGuiID button = 0;
    double time = 0;
    auto frame = [&](std::vector<GuiInputEvent> events) {
        return gui.run({400, 300, 1, time += 0.1, std::move(events)}, [&] {
            ImGui::Begin("nav");
            // The button gives the toolkit's own navigation somewhere else to go: if it took Tab
            // or an arrow, `NavId` could leave the edit and the comparison below would fail.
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

namespace {

// A press and a release at a point, one frame each.
void click(EditHarness& h, std::pair<float, float> at) {
    h.frame({input::PointerMoved{at.first, at.second}});
    h.frame({input::PointerButtonEvent{at.first, at.second, PointerButton::Primary, true, {}}});
    h.frame({input::PointerButtonEvent{at.first, at.second, PointerButton::Primary, false, {}}});
}

}  // namespace

// In the second line "second" spans 11 to 17, the comma is 22, the blank 23 and "third" runs from
// 24 to 29, the text's end. The selections put the caret at the far end and the anchor at the
// start.
TEST(TextEdit, DoubleClickSelectsTheWordAndTripleClickTheLine) {
    EditHarness h;
    h.text = "first line\nsecond line, third";
    h.frame();
    const auto on_second = h.point_of(13);
    // Each press comes 0.2 s after the one before, within the toolkit's double-click time.
    h.frame({input::PointerMoved{on_second.first, on_second.second}});
    const auto press = [&](bool down) {
        h.frame({input::PointerButtonEvent{on_second.first, on_second.second, PointerButton::Primary, down, {}}});
    };
    press(true), press(false), press(true);
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{17, 11})) << "the word \"second\"";
    press(false), press(true);
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{29, 11})) << "the whole second line";
    press(false);

    // Past the first line's end, on a comma (no word's), and at the start of "third".
    for (const auto& [index, range] :
         {std::pair{10u, CharRange{10, 6}}, {22u, CharRange{23, 22}}, {24u, CharRange{29, 24}}}) {
        h.time += 1;  // no longer a run of clicks
        const auto at = h.point_of(index);
        h.frame({input::PointerMoved{at.first, at.second}});
        for (bool down : {true, false, true})
            h.frame({input::PointerButtonEvent{at.first, at.second, PointerButton::Primary, down, {}}});
        h.frame();  // held still: the word stays selected
        EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, range) << index;
        h.frame({input::PointerButtonEvent{at.first, at.second, PointerButton::Primary, false, {}}});
    }
}

// Under a slow renderer the frames that take the presses lie further apart than the toolkit's
// double-click time; the system's own count of the run still makes the double click.
TEST(TextEdit, TheSystemsClickCountHoldsAcrossSlowFrames) {
    EditHarness h;
    h.text = "first line\nsecond line, third";
    h.frame();
    const auto [x, y] = h.point_of(13);
    h.frame({input::PointerMoved{x, y}});
    const auto press = [&](bool down, std::uint8_t clicks) {
        // Down, up, down puts the two presses 1 s apart, well beyond ImGui's default double-click
        // time of 0.3 s.
        h.time += 0.4;  // with the harness's own step, half a second a frame
        h.frame({input::PointerButtonEvent{x, y, PointerButton::Primary, down, {}, clicks}});
    };
    press(true, 1), press(false, 1), press(true, 2);
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{17, 11})) << "the word \"second\"";
    press(false, 2), press(true, 3);
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{29, 11})) << "the whole second line";
    press(false, 3);

    // Both presses in one frame's events: the toolkit takes them one frame after another.
    h.time += 1;
    const auto [tx, ty] = h.point_of(24);
    h.frame({input::PointerMoved{tx, ty}, input::PointerButtonEvent{tx, ty, PointerButton::Primary, true, {}, 1},
             input::PointerButtonEvent{tx, ty, PointerButton::Primary, false, {}, 1},
             input::PointerButtonEvent{tx, ty, PointerButton::Primary, true, {}, 2}});
    // The empty frames deliver the events still waiting, 0.5 s apiece: first the release, then the
    // second press, with a frame to spare. The count of 2 has to stay with its press while it
    // waits, or this would be a single click.
    for (int i = 0; i < 3; ++i) {
        h.time += 0.4;
        h.frame();
    }
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{29, 24})) << "the word \"third\"";
}

TEST(TextEdit, TabMovesTheFocusThroughTheFieldsOutsideCodeMode) {
    GuiContext gui{ui::components::gui_theme()};
    std::string texts[3] = {"one", "two", "three"};
    const WidgetId ids[3] = {widget_id("form", "a"), widget_id("form", "b"), widget_id("form", "c")};
    double time = 0;
    auto frame = [&](std::vector<GuiInputEvent> events) {
        gui.run({400, 300, 1, time += 0.1, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::Begin("form");
            // Tab follows the order in which the edits are drawn here: a, b, c and round again.
            for (int i = 0; i < 3; ++i) {
                TextEditOptions options{ids[i], [](std::string_view t, float) {
                                            LayoutJob j;
                                            j.append(t, {TextFace::Monospace, 13, 0, {255, 255, 255, 255}, {}, 0, {}});
                                            return TextEditLayout{std::make_shared<const LayoutJob>(std::move(j)), INFINITY};
                                        },
                                        200, 24, false, true};
                text_edit(texts[i], options);
            }
            ImGui::End();
        });
    };
    frame({});
    focus_text_edit(gui, ids[0]);
    frame({});
    const Modifiers shift{.shift = true};
    frame({input::Key{ImGuiKey_Tab, true, false, {}}, input::Text{"!"}});
    EXPECT_EQ(focused_text_edit(gui), ids[1]);
    EXPECT_EQ(texts[0], "one") << "Tab types nothing, and what follows it stays out of the field it left";
    frame({input::Key{ImGuiKey_Tab, true, false, {}}});
    frame({input::Key{ImGuiKey_Tab, true, false, {}}});
    EXPECT_EQ(focused_text_edit(gui), ids[0]) << "after the last field the first";
    frame({input::Key{ImGuiKey_Tab, true, false, shift}});
    EXPECT_EQ(focused_text_edit(gui), ids[2]) << "Shift+Tab goes back";
    frame({input::Text{"s"}});
    EXPECT_EQ(texts[2].size(), 6u);
}

TEST(TextEdit, ItsScrollBarIsDrawnAndDragged) {
    EditHarness h;
    h.text.clear();
    for (int i = 0; i < 100; ++i) h.text += "line " + std::to_string(i) + "\n";
    h.frame();  // a window shows from its second frame
    const GuiFrameOutput drawn = h.frame();
    const Rect r = h.last.rect;
    const float x = r.max_x - 5;
    // The thumb's left edge (with its half-point fringe), 8 points in from the edit's right edge,
    // at the top of the track.
    const GuiMeshes meshes = prepare_meshes(*drawn.meshes, 1);
    bool thumb = false;
    // Walks the raw vertex bytes one vertex at a time; x and y are the first two floats, at
    // offsets 0 and 4. `memcpy` reads them without assuming that the bytes are aligned for a
    // float.
    for (std::size_t at = 0; at + kGuiVertexBytes <= meshes.vertices.size(); at += kGuiVertexBytes) {
        float vx = 0, vy = 0;
        std::memcpy(&vx, &meshes.vertices[at], 4);
        std::memcpy(&vy, &meshes.vertices[at + 4], 4);
        // One matching vertex is enough. The 0.6 leaves room for the half-point fringe, and the
        // search keeps to the top 40 points because the text is not scrolled yet.
        thumb = thumb || (std::abs(vx - (r.max_x - 8)) < 0.6f && vy > r.min_y && vy < r.min_y + 40);
    }
    EXPECT_TRUE(thumb);
    // Grab the thumb at its top and pull it to the track's end: the text scrolls to its end.
    h.frame({input::PointerMoved{x, r.min_y + 4}});
    h.frame({input::PointerButtonEvent{x, r.min_y + 4, PointerButton::Primary, true, {}}});
    // The press grabs the thumb where it is; it must not make it jump to the pointer, as a click
    // on the bare track does.
    EXPECT_EQ(text_edit_state(h.gui, h.id).scroll_y, 0.0f);
    h.frame({input::PointerMoved{x, r.max_y + 50}});
    const float max_scroll = h.last.galley->height - (r.height() - 8);
    EXPECT_FLOAT_EQ(text_edit_state(h.gui, h.id).scroll_y, max_scroll);
    h.frame({input::PointerMoved{x, (r.min_y + r.max_y) / 2}});
    const float halfway = text_edit_state(h.gui, h.id).scroll_y;
    // The band is wide because the grab was near the thumb's top, so a pointer at mid-height does
    // not put the scroll at exactly half.
    EXPECT_GT(halfway, max_scroll * 0.3f);
    EXPECT_LT(halfway, max_scroll * 0.7f);
    h.frame({input::PointerButtonEvent{x, (r.min_y + r.max_y) / 2, PointerButton::Primary, false, {}}});
    h.frame({input::PointerMoved{x, r.min_y + 4}});
    EXPECT_EQ(text_edit_state(h.gui, h.id).scroll_y, halfway) << "released: moving no longer scrolls";
    EXPECT_FALSE(h.last.clicked);
    EXPECT_EQ(text_edit_state(h.gui, h.id).cursor, (CharRange{0, 0})) << "the bar is no place for the caret";

    // A click on the track below the thumb brings the thumb's middle there.
    click(h, {x, r.max_y - 3});
    // The click is 3 points above the edit's lower edge, where the thumb's middle cannot reach, so
    // the thumb stops at the track's end and the scroll is the largest.
    EXPECT_FLOAT_EQ(text_edit_state(h.gui, h.id).scroll_y, max_scroll);
}
