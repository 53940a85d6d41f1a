/*
 * Feeds hand-built SDL events to GuiInput and compares the GuiInputEvents it queues. Each call to
 * handle_event also takes the display scale, a clipboard reader and, where repeats matter, the
 * time of the press. The tests empty the queue with take_queue between steps, so each expectation
 * covers only what came since. Key repeats are driven by passing later times to tick_repeat, so no
 * test has to sleep.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "toolkit_context.h"
#include "ui/gui/input.h"

using namespace ui::gui;
using namespace std::chrono_literals;

namespace {

SDL_Event key_event(SDL_EventType type, SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.key = key;
    e.key.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    // Only the pointer is stored, so the text must outlive the event; the callers pass string
    // literals.
    e.text.text = text;
    return e;
}

const ui::gui::ClipboardReader kNoClipboard = [] { return std::optional<std::string>(); };

}  // namespace

TEST(GuiInput, KeyTableAndNames) {
    ToolkitContext ctx;
    // Several keys may share one toolkit key: keypad plus and the equals key both give
    // ImGuiKey_Equal, and SDLK_AC_BACK acts as Escape. A key without a counterpart gives nullopt.
    const std::pair<SDL_Keycode, std::optional<ImGuiKey>> cases[] = {
        {SDLK_DOWN, ImGuiKey_DownArrow}, {SDLK_AC_BACK, ImGuiKey_Escape}, {SDLK_KP_ENTER, ImGuiKey_Enter},
        {SDLK_KP_MINUS, ImGuiKey_Minus}, {SDLK_KP_PLUS, ImGuiKey_Equal},   {SDLK_EQUALS, ImGuiKey_Equal},
        {SDLK_LEFTBRACKET, ImGuiKey_LeftBracket}, {SDLK_A, ImGuiKey_A},    {SDLK_7, ImGuiKey_7},
        {SDLK_F5, ImGuiKey_F5},          {SDLK_LSHIFT, std::nullopt},      // "Left Shift" has a blank
        {SDLK_COMMA, std::nullopt},      {SDLK_KP_0, std::nullopt},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(ui::gui::toolkit_key(key), expected) << SDL_GetKeyName(key);
}

TEST(GuiInput, ModifiersComeBeforeTheKeyAndClipboardChordsProduceNoKey) {
    ToolkitContext ctx;
    ui::gui::GuiInput in;
    bool read = false;
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_V, SDL_KMOD_LCTRL), 1, [&] {
        read = true;
        return std::optional<std::string>("one\r\ntwo\r\n");
    });
    ASSERT_TRUE(read);
    const auto events = in.take_queue();
    // Ctrl+V gives the modifier change and then the paste, with no Key event for V. The paste
    // carries the reader's text with each "\r\n" turned into "\n".
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], ui::gui::GuiInputEvent(ui::gui::input::ModifiersChanged{{.ctrl = true, .command = true}}));
    EXPECT_EQ(events[1], ui::gui::GuiInputEvent(ui::gui::input::Paste{"one\ntwo\n"}));
    EXPECT_EQ(in.key_repeat().state, ui::gui::KeyRepeat::State::None);

    // Ctrl is still held from the first press, so no second ModifiersChanged is expected, only the
    // Copy.
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_C, SDL_KMOD_LCTRL), 1, kNoClipboard);
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_V, SDL_KMOD_LCTRL), 1, kNoClipboard);
    EXPECT_EQ(in.take_queue(), std::vector<ui::gui::GuiInputEvent>{ui::gui::input::Copy{}});  // unreadable clipboard: nothing
}

TEST(GuiInput, MouseButtonsAndScale) {
    ToolkitContext ctx;
    ui::gui::GuiInput in;
    for (Uint8 button : {1, 2, 3, 4, 5}) {
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        e.button.button = button;
        e.button.x = 100;
        e.button.y = 50;
        e.button.clicks = 2;  // the second press of a double click, as the system counts it
        in.handle_event(e, 2, kNoClipboard);
    }
    const auto events = in.take_queue();
    // Five presses give three events: SDL buttons 4 and 5 queue nothing. At scale 2 the position
    // (100, 50) becomes (50, 25), while the click count passes through unchanged.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], ui::gui::GuiInputEvent(ui::gui::input::PointerButtonEvent{50, 25, ui::gui::PointerButton::Primary, true, {}, 2}));
    EXPECT_EQ(std::get<ui::gui::input::PointerButtonEvent>(events[1]).button, ui::gui::PointerButton::Middle);
    EXPECT_EQ(std::get<ui::gui::input::PointerButtonEvent>(events[2]).button, ui::gui::PointerButton::Secondary);

    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.x = 1;
    wheel.wheel.y = -3;
    in.handle_event(wheel, 2, kNoClipboard);
    EXPECT_EQ(in.take_queue(), (std::vector<ui::gui::GuiInputEvent>{ui::gui::input::Wheel{1, -3, {}}}));  // lines, not scaled
}

TEST(GuiInput, HeldKeyRepeatsAfterDelayUntilSdlTakesOver) {
    ToolkitContext ctx;
    ui::gui::GuiInput in;
    const auto t0 = ui::gui::GuiClock::now();
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_BACKSPACE), 1, kNoClipboard, t0);
    in.take_queue();
    // The delay ends at exactly 450 ms: nothing is queued at 449, and the first repeat comes at
    // 450.
    in.tick_repeat(t0 + 449ms);
    EXPECT_TRUE(in.queue().empty());
    in.tick_repeat(t0 + 450ms);
    EXPECT_EQ(in.take_queue(), (std::vector<ui::gui::GuiInputEvent>{ui::gui::input::Key{ImGuiKey_Backspace, true, true, {}}}));
    // The next repeat is due more than 33 ms and at most 34 ms after the first, so 483 ms is too
    // early and 484 ms is enough.
    in.tick_repeat(t0 + 450ms + 33ms);
    EXPECT_TRUE(in.queue().empty());
    in.tick_repeat(t0 + 450ms + 34ms);
    EXPECT_EQ(in.take_queue().size(), 1u);

    // A key-down flagged as a repeat hands repeating over to SDL. Its own events are discarded
    // first, so anything in the queue after the tick would be a second, doubled repeat.
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_BACKSPACE, SDL_KMOD_NONE, true), 1, kNoClipboard);
    in.take_queue();
    in.tick_repeat(t0 + 10s);
    EXPECT_TRUE(in.queue().empty()) << "SDL's own repeats count once they start";

    in.handle_event(key_event(SDL_EVENT_KEY_UP, SDLK_BACKSPACE), 1, kNoClipboard);
    EXPECT_EQ(in.key_repeat().state, ui::gui::KeyRepeat::State::None);
}

TEST(GuiInput, LetterRepeatsItsTextButNotUnderCtrl) {
    ToolkitContext ctx;
    ui::gui::GuiInput in;
    const auto t0 = ui::gui::GuiClock::now();
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_A), 1, kNoClipboard, t0);
    in.handle_event(text_event("a"), 1, kNoClipboard);
    in.take_queue();
    // This tick comes 550 ms after the first repeat was due, yet gives a single Key and Text pair:
    // missed repeats are not made up for. The text follows its key, as in real typing.
    in.tick_repeat(t0 + 1s);
    EXPECT_EQ(in.take_queue(), (std::vector<ui::gui::GuiInputEvent>{ui::gui::input::Key{ImGuiKey_A, true, true, {}}, ui::gui::input::Text{"a"}}));

    // A fresh GuiInput starts with no modifiers held, so this press reports the change to ctrl as
    // well as the key.
    ui::gui::GuiInput ctrl;
    ctrl.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_A, SDL_KMOD_LCTRL), 1, kNoClipboard, t0);
    ctrl.handle_event(text_event("a"), 1, kNoClipboard);
    const auto events = ctrl.take_queue();
    EXPECT_EQ(events.size(), 2u) << "modifiers and key only: no text under ctrl";
    ctrl.tick_repeat(t0 + 1s);
    // One event means the key alone repeats, since the "a" sent under ctrl was not kept for
    // repeating.
    EXPECT_EQ(ctrl.take_queue().size(), 1u);
}

TEST(GuiInput, EscapeNeverRepeatsAndFocusLossStopsRepeat) {
    ToolkitContext ctx;
    ui::gui::GuiInput in;
    const auto t0 = ui::gui::GuiClock::now();
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_ESCAPE), 1, kNoClipboard, t0);
    EXPECT_EQ(in.key_repeat().state, ui::gui::KeyRepeat::State::None);

    // Unlike Escape, the right arrow is pressed here to have a repeat that losing focus must
    // cancel; the tick at one second is well past the delay.
    in.handle_event(key_event(SDL_EVENT_KEY_DOWN, SDLK_RIGHT), 1, kNoClipboard, t0);
    SDL_Event lost{};
    lost.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    in.handle_event(lost, 1, kNoClipboard);
    in.take_queue();
    in.tick_repeat(t0 + 1s);
    EXPECT_TRUE(in.queue().empty());
}

TEST(GuiInput, TheInputMethodsCompositionArrivesAsItsOwnEvent) {
    ui::gui::GuiInput in;
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_EDITING;
    e.edit.text = "\u304b";
    in.handle_event(e, 1, kNoClipboard);
    in.handle_event(text_event("\u304b"), 1, kNoClipboard);
    // The unfinished composition and the committed text carry the same character but stay separate
    // events, in the order they arrived.
    EXPECT_EQ(in.take_queue(), (std::vector<ui::gui::GuiInputEvent>{ui::gui::input::Composition{"\u304b"}, ui::gui::input::Text{"\u304b"}}));
}
