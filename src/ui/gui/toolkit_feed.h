#pragma once
// The input events as the toolkit takes them, a frame at a time. The toolkit reads each button
// and key once a frame, so a press and its release in one frame would go unseen, and its own
// queue, which parts such a frame, holds the pointer behind every key typed before it: a
// fast typist on a slow frame left clicks and hovering seconds behind. Here the pointer waits
// for no key the toolkit has yet to take:
// - a frame ends before a second change of one button, before a move after a button changed
//   (a press acts where it was made) and before a button's change that follows typing, of this
//   frame or held from an earlier one (the keys typed before a click land before its caret
//   moves); what follows waits for the next frame, for every reader alike;
// - the toolkit's keys wait in a lane of their own, where a second change of one key waits for
//   the next frame, and so do typed characters and keys that alternate while a field of the
//   toolkit's own has the keyboard (it reads a frame's characters before its keys).
#include <deque>
#include <variant>
#include <vector>

#include "ui/gui/input.h"

struct ImGuiIO;

namespace ui::gui {

class ToolkitFeed {
public:
    // Feeds the toolkit the events of the frame that starts: the ones the last frame left, then
    // `incoming`, up to where the frame ends. Returns them in order; the rest wait. `held`: the
    // events a reader held back from the last frame, which this frame's readers apply first;
    // `field_has_keys`: a text field of the toolkit's own has the keyboard.
    std::vector<GuiInputEvent> next_frame(std::vector<GuiInputEvent> incoming, ImGuiIO& io,
                                          const std::vector<GuiInputEvent>& held, bool field_has_keys);
    // Events wait for a frame to come, for every reader or for the toolkit's keys.
    bool holds_events() const { return !later_.empty() || !keys_.empty(); }
    // The place in a run of quick presses of the primary press fed this frame; 0 without one.
    int primary_press_clicks() const { return primary_clicks_; }
    // Takes the presses of `key` that wait at the front of the toolkit's keys, up to the first
    // text, other key or change of the modifiers; their releases stay. Returns how many.
    int take_waiting_presses(ImGuiKey key);

private:
    using KeyLaneEvent = std::variant<input::Key, input::ModifiersChanged, input::Text>;

    // The pointer, the window's focus: what the toolkit takes in the frame they come in.
    void feed_at_once(const GuiInputEvent& event, ImGuiIO& io);
    void queue_keys(const std::vector<GuiInputEvent>& events, std::size_t i);
    void feed_keys(ImGuiIO& io, bool field_has_keys);
    bool modifiers_superseded(std::size_t i) const;

    std::vector<GuiInputEvent> later_;   // the start of a frame to come
    std::deque<KeyLaneEvent> keys_;      // what the toolkit's keyboard has yet to take
    std::vector<ImGuiKey> unfed_presses_;  // keys that typed text, whose release the toolkit need not see
    Modifiers fed_modifiers_;
    int primary_clicks_ = 0;
};

}  // namespace ui::gui
