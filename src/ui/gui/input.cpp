/*
 * Translates SDL events into queued GUI events and produces key repeats by timer. Pointer, wheel,
 * text and window events are queued directly by handle_event, while key events go through
 * handle_key, which also keeps the modifier state that later pointer, wheel and text events read.
 * A key press arms the repeat record, a text event arriving after it attaches its text, and
 * tick_repeat must then be called regularly to queue the repeats. Release, focus loss or a
 * withdrawn press disarms it.
 */
#include "ui/gui/input.h"

#include <SDL3/SDL_keyboard.h>

#include <string_view>
#include <unordered_map>

#include "base/text.h"

namespace ui::gui {
namespace {

// Holds the keys whose SDL and toolkit names differ, such as "Return" and "Enter", so the lookup
// by name would miss them. Main and keypad Enter become one key here.
std::optional<ImGuiKey> table_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_DOWN: return ImGuiKey_DownArrow;
        case SDLK_LEFT: return ImGuiKey_LeftArrow;
        case SDLK_RIGHT: return ImGuiKey_RightArrow;
        case SDLK_UP: return ImGuiKey_UpArrow;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return ImGuiKey_Escape;
        case SDLK_TAB: return ImGuiKey_Tab;
        case SDLK_BACKSPACE: return ImGuiKey_Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return ImGuiKey_Enter;
        case SDLK_SPACE: return ImGuiKey_Space;
        case SDLK_INSERT: return ImGuiKey_Insert;
        case SDLK_DELETE: return ImGuiKey_Delete;
        case SDLK_HOME: return ImGuiKey_Home;
        case SDLK_END: return ImGuiKey_End;
        case SDLK_PAGEUP: return ImGuiKey_PageUp;
        case SDLK_PAGEDOWN: return ImGuiKey_PageDown;
        case SDLK_SLASH: return ImGuiKey_Slash;
        case SDLK_LEFTBRACKET: return ImGuiKey_LeftBracket;
        case SDLK_RIGHTBRACKET: return ImGuiKey_RightBracket;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return ImGuiKey_Minus;
        // The keypad plus deliberately joins the equals key: zoom-in shortcuts listen there.
        case SDLK_EQUALS:
        case SDLK_KP_PLUS: return ImGuiKey_Equal;
        default: return std::nullopt;
    }
}

// Rejects the empty name SDL gives for a key it cannot name, and names with spaces such as "Left
// Shift" or "Keypad 1".
bool is_plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

std::optional<ImGuiKey> key_named(std::string_view name) {
    // Built once, on the first lookup, then only read.
    static const std::unordered_map<std::string, ImGuiKey> by_name = [] {
        std::unordered_map<std::string, ImGuiKey> map;
        for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k)
            map.emplace(ImGui::GetKeyName(static_cast<ImGuiKey>(k)), static_cast<ImGuiKey>(k));
        return map;
    }();
    auto it = by_name.find(std::string(name));
    if (it == by_name.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<ImGuiKey> toolkit_key(SDL_Keycode key) {
    if (auto mapped = table_key(key)) return mapped;
    const char* name = SDL_GetKeyName(key);
    if (!name || !is_plain_name(name)) return std::nullopt;
    return key_named(name);
}

std::string normalize_line_ends(std::string_view text) { return base::crlf_to_lf(text); }

void GuiInput::handle_event(const SDL_Event& event, float scale, const ClipboardReader& clipboard,
                            GuiClock::time_point now) {
    switch (event.type) {
        case SDL_EVENT_WINDOW_MOUSE_LEAVE: queue_.push_back(input::PointerGone{}); break;
        case SDL_EVENT_WINDOW_FOCUS_GAINED: queue_.push_back(input::WindowFocused{true}); break;
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            // The release of a held key may go to another window, so without this tick_repeat
            // would keep repeating it.
            clear_repeat();
            queue_.push_back(input::WindowFocused{false});
            break;
        case SDL_EVENT_MOUSE_MOTION:
            // Window coordinates are divided by the scale, which must not be zero: x = 300 at
            // scale 1.5 becomes 200.
            queue_.push_back(input::PointerMoved{event.motion.x / scale, event.motion.y / scale});
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP: {
            PointerButton button;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT: button = PointerButton::Primary; break;
                case SDL_BUTTON_MIDDLE: button = PointerButton::Middle; break;
                case SDL_BUTTON_RIGHT: button = PointerButton::Secondary; break;
                // Other buttons queue nothing.
                default: return;
            }
            queue_.push_back(input::PointerButtonEvent{event.button.x / scale, event.button.y / scale, button,
                                                       event.type == SDL_EVENT_MOUSE_BUTTON_DOWN, modifiers_,
                                                       event.button.clicks});
            break;
        }
        case SDL_EVENT_MOUSE_WHEEL:
            queue_.push_back(input::Wheel{event.wheel.x, event.wheel.y, modifiers_});
            break;
        case SDL_EVENT_TEXT_INPUT:
            // Text that arrives while Ctrl is down belongs to a shortcut and must not be typed
            // into a field.
            if (modifiers_.ctrl || modifiers_.mac_cmd || !event.text.text) break;
            queue_.push_back(input::Text{event.text.text});
            // Only the first text after a press is stored for repeating; later text leaves it as
            // it is.
            if (repeat_.state == KeyRepeat::State::HeldWithoutText) {
                repeat_.state = KeyRepeat::State::HeldWithText;
                repeat_.text = event.text.text;
            }
            break;
        case SDL_EVENT_TEXT_EDITING:
            queue_.push_back(input::Composition{event.edit.text ? event.edit.text : ""});
            break;
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP: handle_key(event.key, clipboard, now); break;
        default: break;
    }
}

void GuiInput::handle_key(const SDL_KeyboardEvent& event, const ClipboardReader& clipboard, GuiClock::time_point now) {
    Modifiers mods;
    mods.alt = (event.mod & SDL_KMOD_ALT) != 0;
    mods.ctrl = (event.mod & SDL_KMOD_CTRL) != 0;
    mods.shift = (event.mod & SDL_KMOD_SHIFT) != 0;
    mods.mac_cmd = false;
    mods.command = mods.ctrl;
    // Runs before the early returns below, because a modifier key pressed alone may map to no
    // toolkit key yet still has to update the state.
    if (mods != modifiers_) {
        modifiers_ = mods;
        queue_.push_back(input::ModifiersChanged{mods});
    }
    if (event.key == SDLK_UNKNOWN) return;
    const std::optional<ImGuiKey> key = toolkit_key(event.key);
    if (!key) return;
    const bool down = event.type == SDL_EVENT_KEY_DOWN;

    // These shortcuts replace the key press and arm no repeat, but the release is still queued as
    // a plain key event.
    if (down && modifiers_.command) {
        if (*key == ImGuiKey_X) return queue_.push_back(input::Cut{});
        if (*key == ImGuiKey_C) return queue_.push_back(input::Copy{});
        if (*key == ImGuiKey_V) {
            // An empty reader or an unreadable clipboard queues no paste.
            if (auto text = clipboard ? clipboard() : std::nullopt) queue_.push_back(input::Paste{normalize_line_ends(*text)});
            return;
        }
    }
    queue_.push_back(input::Key{*key, down, event.repeat, modifiers_});

    const bool held = repeat_.state != KeyRepeat::State::None && repeat_.key == *key;
    if (!down) {
        if (held) clear_repeat();
    } else if (event.repeat) {
        // The system is repeating this key itself, so the timer stands back and repeats are not
        // doubled.
        if (held) repeat_.taken_over = true;
    } else if (*key != ImGuiKey_Escape) {
        // A new press replaces the record, so only the latest key repeats, and releasing an
        // earlier one does not stop it. Escape leaves the record untouched.
        repeat_ = KeyRepeat{KeyRepeat::State::HeldWithoutText, {}, now + kRepeatDelay, false, *key};
    }
}

void GuiInput::withdraw_press(ImGuiKey key) {
    // Releases stay in the queue; only presses of this key, repeats included, are removed.
    std::erase_if(queue_, [&](const GuiInputEvent& e) {
        const auto* k = std::get_if<input::Key>(&e);
        return k && k->key == key && k->pressed;
    });
    if (repeat_.key == key) clear_repeat();
}

void GuiInput::tick_repeat(GuiClock::time_point now) {
    if (repeat_.state == KeyRepeat::State::None || repeat_.taken_over || now < repeat_.next_repeat) return;
    // Counted from now, not from the missed due time, so a slow frame gives one repeat and no
    // burst: due at 450 ms but ticked at 600 ms, the next comes at about 633 ms.
    repeat_.next_repeat = now + kRepeatInterval;
    queue_.push_back(input::Key{repeat_.key, true, true, modifiers_});
    // Keys that produced no text, such as arrows, repeat as key events alone.
    if (repeat_.state == KeyRepeat::State::HeldWithText && !modifiers_.ctrl && !modifiers_.mac_cmd)
        queue_.push_back(input::Text{repeat_.text});
}

}  // namespace ui::gui
