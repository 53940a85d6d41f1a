#pragma once
// SDL events turned into the GUI's own input vocabulary, with a key repeat of our own so that
// held keys repeat the same way on every platform, whatever the system's repeat settings.
#include <SDL3/SDL_events.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ui::gui {

using GuiClock = std::chrono::steady_clock;

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;
    bool operator==(const Modifiers&) const = default;
};

enum class PointerButton { Primary, Middle, Secondary };
enum class AccessAction { Focus };

namespace input {
struct PointerGone { bool operator==(const PointerGone&) const = default; };
struct WindowFocused { bool focused; bool operator==(const WindowFocused&) const = default; };
struct PointerMoved { float x, y; bool operator==(const PointerMoved&) const = default; };
struct PointerButtonEvent {
    float x, y;
    PointerButton button;
    bool pressed;
    Modifiers modifiers;
    // The press's place in a run of quick presses (2 for a double click), as the system timed
    // them: a slow frame would otherwise part a double click into two single ones.
    std::uint8_t clicks = 1;
    bool operator==(const PointerButtonEvent&) const = default;
};
struct Wheel { float dx, dy; Modifiers modifiers; bool operator==(const Wheel&) const = default; };
struct Text { std::string text; bool operator==(const Text&) const = default; };
struct ModifiersChanged { Modifiers modifiers; bool operator==(const ModifiersChanged&) const = default; };
struct Key {
    ImGuiKey key;
    bool pressed;
    bool repeat;
    Modifiers modifiers;
    bool operator==(const Key&) const = default;
};
struct Cut { bool operator==(const Cut&) const = default; };
struct Copy { bool operator==(const Copy&) const = default; };
struct Paste { std::string text; bool operator==(const Paste&) const = default; };
// The input method's text being composed (empty when the composition ends); the finished
// text arrives as Text.
struct Composition { std::string text; bool operator==(const Composition&) const = default; };
// A screen reader's request, already addressed to one node of the accessibility tree.
struct ActionRequest { std::uint64_t target; AccessAction action; bool operator==(const ActionRequest&) const = default; };
}  // namespace input

using GuiInputEvent = std::variant<input::PointerGone, input::WindowFocused, input::PointerMoved,
                                   input::PointerButtonEvent, input::Wheel, input::Text,
                                   input::ModifiersChanged, input::Key, input::Cut, input::Copy,
                                   input::Paste, input::ActionRequest, input::Composition>;

// The toolkit key for an SDL key code: the fixed table first, then the toolkit key named as
// SDL names the key when that name is plain ASCII letters and digits. Needs a GUI context.
std::optional<ImGuiKey> toolkit_key(SDL_Keycode key);

inline constexpr std::chrono::nanoseconds kRepeatDelay{450'000'000};
inline constexpr std::chrono::nanoseconds kRepeatInterval{33'333'333};

struct KeyRepeat {
    enum class State { None, HeldWithoutText, HeldWithText };
    State state = State::None;
    std::string text;
    GuiClock::time_point next_repeat{};
    bool taken_over = false;
    ImGuiKey key = ImGuiKey_None;
};

// Reads the clipboard for a paste; nothing when it cannot be read.
using ClipboardReader = std::function<std::optional<std::string>()>;

class GuiInput {
public:
    // `scale` turns SDL window coordinates into GUI points.
    void handle_event(const SDL_Event& event, float scale, const ClipboardReader& clipboard,
                      GuiClock::time_point now = GuiClock::now());
    // Queues the synthetic repeat of a held key once its time has come.
    void tick_repeat(GuiClock::time_point now);
    void clear_repeat() { repeat_.state = KeyRepeat::State::None; }
    // A press of `key` that went to the game instead: out of the queue, and not repeated.
    void withdraw_press(ImGuiKey key);

    std::vector<GuiInputEvent>& queue() { return queue_; }
    std::vector<GuiInputEvent> take_queue() { return std::exchange(queue_, {}); }
    const Modifiers& modifiers() const { return modifiers_; }
    const KeyRepeat& key_repeat() const { return repeat_; }

private:
    void handle_key(const SDL_KeyboardEvent& key, const ClipboardReader& clipboard, GuiClock::time_point now);

    std::vector<GuiInputEvent> queue_;
    Modifiers modifiers_;
    KeyRepeat repeat_;
};

// "\r\n" line ends become "\n", as the GUI's text fields expect.
std::string normalize_line_ends(std::string_view text);

}  // namespace ui::gui
