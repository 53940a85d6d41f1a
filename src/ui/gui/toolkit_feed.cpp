#include "ui/gui/toolkit_feed.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <iterator>

namespace ui::gui {
namespace {

// The press at `i` typed the text that follows it, with no command modifier held. The
// toolkit's fields read such a key's text, not the key.
bool press_typed_text(const std::vector<GuiInputEvent>& events, std::size_t i) {
    const auto* key = std::get_if<input::Key>(&events[i]);
    if (!key || !key->pressed || key->repeat) return false;
    const Modifiers& m = key->modifiers;
    if (m.ctrl || m.alt || m.command || m.mac_cmd) return false;
    for (std::size_t next = i + 1; next < events.size(); ++next) {
        if (std::holds_alternative<input::Text>(events[next])) return true;
        if (std::holds_alternative<input::Key>(events[next])) return false;
    }
    return false;
}

// Input a text edit acts on: after it, a press waits for the next frame.
bool is_typing(const GuiInputEvent& event) {
    if (const auto* key = std::get_if<input::Key>(&event)) return key->pressed;
    return std::holds_alternative<input::Text>(event) || std::holds_alternative<input::Paste>(event) ||
           std::holds_alternative<input::Cut>(event) || std::holds_alternative<input::Copy>(event) ||
           std::holds_alternative<input::Composition>(event);
}

int button_index(PointerButton button) {
    return button == PointerButton::Primary ? 0 : button == PointerButton::Secondary ? 1 : 2;
}

// Where the frame that starts with `events` ends: before a second change of one button, a move
// after a button changed, or a button's change after typing (the frame's readers apply the
// typing after the toolkit's widgets took the pointer), held typing of an earlier frame too.
std::size_t frame_end(const std::vector<GuiInputEvent>& events, bool typing_held) {
    int changed = 0;
    bool typed = typing_held;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (const auto* b = std::get_if<input::PointerButtonEvent>(&events[i])) {
            const int bit = 1 << button_index(b->button);
            if ((changed & bit) || typed) return i;
            changed |= bit;
        } else if (std::holds_alternative<input::PointerMoved>(events[i]) ||
                   std::holds_alternative<input::PointerGone>(events[i])) {
            if (changed) return i;
        } else if (is_typing(events[i])) {
            typed = true;
        }
    }
    return events.size();
}

struct ModifierKey {
    ImGuiKey key;
    bool Modifiers::*flag;
};
constexpr ModifierKey kModifierKeys[] = {{ImGuiMod_Ctrl, &Modifiers::ctrl},
                                         {ImGuiMod_Shift, &Modifiers::shift},
                                         {ImGuiMod_Alt, &Modifiers::alt},
                                         {ImGuiMod_Super, &Modifiers::mac_cmd}};

}  // namespace

std::vector<GuiInputEvent> ToolkitFeed::next_frame(std::vector<GuiInputEvent> incoming, ImGuiIO& io,
                                                   const std::vector<GuiInputEvent>& held, bool field_has_keys) {
    std::vector<GuiInputEvent> events = std::exchange(later_, {});
    events.insert(events.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    const std::size_t end = frame_end(events, std::ranges::any_of(held, is_typing));
    primary_clicks_ = 0;
    for (std::size_t i = 0; i < end; ++i) {
        feed_at_once(events[i], io);
        queue_keys(events, i);
    }
    feed_keys(io, field_has_keys);
    later_.assign(std::make_move_iterator(events.begin() + std::ptrdiff_t(end)), std::make_move_iterator(events.end()));
    events.resize(end);
    return events;
}

void ToolkitFeed::feed_at_once(const GuiInputEvent& event, ImGuiIO& io) {
    if (std::holds_alternative<input::PointerGone>(event)) {
        io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    } else if (const auto* focus = std::get_if<input::WindowFocused>(&event)) {
        io.AddFocusEvent(focus->focused);
        // The toolkit lets go of every key when the window loses the focus.
        if (!focus->focused) fed_modifiers_ = {};
    } else if (const auto* moved = std::get_if<input::PointerMoved>(&event)) {
        io.AddMousePosEvent(moved->x, moved->y);
    } else if (const auto* b = std::get_if<input::PointerButtonEvent>(&event)) {
        io.AddMousePosEvent(b->x, b->y);
        const int button = button_index(b->button);
        io.AddMouseButtonEvent(button, b->pressed);
        if (button == 0 && b->pressed) primary_clicks_ = b->clicks;
    } else if (const auto* wheel = std::get_if<input::Wheel>(&event)) {
        // The toolkit counts horizontal wheel steps the other way round from SDL.
        io.AddMouseWheelEvent(-wheel->dx, wheel->dy);
    }
}

void ToolkitFeed::queue_keys(const std::vector<GuiInputEvent>& events, std::size_t i) {
    const GuiInputEvent& event = events[i];
    if (const auto* key = std::get_if<input::Key>(&event)) {
        if (press_typed_text(events, i)) {
            unfed_presses_.push_back(key->key);
            return;
        }
        // The release of a press the toolkit never saw.
        if (!key->pressed && std::erase(unfed_presses_, key->key) > 0) return;
        // The toolkit derives repeats from how long a key is held, on the same schedule.
        if (!key->repeat) keys_.emplace_back(*key);
    } else if (const auto* text = std::get_if<input::Text>(&event)) {
        keys_.emplace_back(*text);
    } else if (const auto* paste = std::get_if<input::Paste>(&event)) {
        // Pasted text goes through the text fields' own character filter.
        keys_.emplace_back(input::Text{paste->text});
    } else if (const auto* mods = std::get_if<input::ModifiersChanged>(&event)) {
        keys_.emplace_back(*mods);
    } else if (std::holds_alternative<input::Cut>(event) || std::holds_alternative<input::Copy>(event)) {
        // The toolkit's chord for a clipboard command: the key pressed and released under ctrl.
        const ImGuiKey key = std::holds_alternative<input::Cut>(event) ? ImGuiKey_X : ImGuiKey_C;
        keys_.emplace_back(input::Key{key, true, false, {}});
        keys_.emplace_back(input::Key{key, false, false, {}});
    }
}

// A change of the modifiers that no key reads before the next one changes them again (the
// Shift of a typed capital) is left out: it would cost the toolkit's keys a frame of their own.
bool ToolkitFeed::modifiers_superseded(std::size_t i) const {
    for (std::size_t next = i + 1; next < keys_.size(); ++next) {
        if (std::holds_alternative<input::ModifiersChanged>(keys_[next])) return true;
        if (std::holds_alternative<input::Key>(keys_[next])) return false;
    }
    return false;
}

int ToolkitFeed::take_waiting_presses(ImGuiKey key) {
    int taken = 0;
    for (auto it = keys_.begin(); it != keys_.end();) {
        const auto* waiting = std::get_if<input::Key>(&*it);
        if (!waiting || waiting->key != key) break;
        if (waiting->pressed) {
            it = keys_.erase(it);
            ++taken;
        } else {
            ++it;
        }
    }
    return taken;
}

void ToolkitFeed::feed_keys(ImGuiIO& io, bool field_has_keys) {
    std::vector<ImGuiKey> changed;
    bool typed = false;
    const auto may_change = [&](ImGuiKey key) {
        return std::ranges::find(changed, key) == changed.end() && !(field_has_keys && typed);
    };
    std::size_t n = 0;
    for (; n < keys_.size(); ++n) {
        if (const auto* text = std::get_if<input::Text>(&keys_[n])) {
            if (field_has_keys && !changed.empty()) break;
            io.AddInputCharactersUTF8(text->text.c_str());
            typed = true;
        } else if (const auto* key = std::get_if<input::Key>(&keys_[n])) {
            if (!may_change(key->key)) break;
            io.AddKeyEvent(key->key, key->pressed);
            changed.push_back(key->key);
        } else if (const auto& mods = std::get<input::ModifiersChanged>(keys_[n]).modifiers; !modifiers_superseded(n)) {
            const bool blocked = std::ranges::any_of(kModifierKeys, [&](const ModifierKey& m) {
                return mods.*m.flag != fed_modifiers_.*m.flag && !may_change(m.key);
            });
            if (blocked) break;
            for (const ModifierKey& m : kModifierKeys) {
                // The toolkit drops a change to the state it has already.
                io.AddKeyEvent(m.key, mods.*m.flag);
                if (mods.*m.flag != fed_modifiers_.*m.flag) changed.push_back(m.key);
            }
            fed_modifiers_ = mods;
        }
    }
    keys_.erase(keys_.begin(), keys_.begin() + std::ptrdiff_t(n));
}

}  // namespace ui::gui
