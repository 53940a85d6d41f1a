/*
 * Turns raw touches into key changes, camera moves, taps and GUI or pointer events. A touch gets
 * its role when it goes down, from where it lands and from the current mode, and keeps that role
 * until it ends; moves and releases then act by role. TouchControls carries the state between
 * calls: active touches, tap candidates, the stick, the pinch distance and the held keys. Outputs
 * are appended to the caller's list in the order they must be applied. The overlay is derived from
 * the same state without changing it.
 */
#include "engine/core/touch.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine::core::touch {
namespace {

// The left 40% and the 55% with the larger y. In a 1000 by 600 view at the origin that is x up to
// 400 and y from 270.
bool in_stick_region(const Rect& r, glm::vec2 p) {
    return p.x <= r.min_x + 0.4f * r.width() && p.y >= r.min_y + 0.45f * r.height();
}

size_t look_count(const TouchControls& c) {
    return std::count_if(c.touches.begin(), c.touches.end(), [](const auto& t) { return t.second.role == TouchRole::Look; });
}

// The first two look touches in id order, which is the order pinches are measured in.
std::optional<float> first_two_look_distance(const TouchControls& c) {
    std::optional<glm::vec2> first;
    for (const auto& [id, touch] : c.touches) {
        if (touch.role != TouchRole::Look) continue;
        if (!first) first = touch.position;
        else return glm::distance(*first, touch.position);
    }
    return std::nullopt;
}

// Called when a look touch arrives or leaves. It takes the present distance as the new reference,
// so the next zoom step does not jump because the pair of fingers changed.
void recompute_pinch(TouchControls& c) {
    if (std::optional<float> d = first_two_look_distance(c)) {
        c.pinch_active = true;
        c.pinch_distance = *d;
    } else {
        c.pinch_active = false;
    }
}

glm::vec2 stick_vector(glm::vec2 origin, glm::vec2 p) {
    // In units of the stick's radius: half a radius away gives length 0.5, and anything beyond the
    // rim is cut to length 1.
    glm::vec2 v = (p - origin) / kStickRadius;
    const float length = glm::length(v);
    return length > 1 ? v / length : v;
}

void down(TouchControls& c, uint64_t id, glm::vec2 p, const Rect& view, const GuiCoversPoint& gui_covers,
          std::vector<TouchOutput>& out) {
    // Buttons are tested before everything else, so they also react while the game is covered.
    // Where two overlap, the first in the list wins.
    for (size_t i = 0; i < c.buttons.size(); ++i) {
        if (glm::distance(button_centre(view, i), p) <= kButtonHitRadius) {
            c.touches[id] = {p, TouchRole::Button, c.buttons[i]};
            out.push_back(InputChange{c.buttons[i], true});
            return;
        }
    }
    const bool on_game = !c.game_covered && !gui_covers(p) && view.contains(p.x, p.y);
    if (!on_game) {
        // The GUI follows one touch at a time. A further one is not recorded, so its later moves
        // and release are ignored.
        if (std::any_of(c.touches.begin(), c.touches.end(), [](const auto& t) { return t.second.role == TouchRole::Gui; }))
            return;
        c.touches[id] = {p, TouchRole::Gui, {}};
        // The move comes before the press, so the GUI knows the position when the press arrives.
        out.push_back(GuiEvent{GuiEvent::Kind::PointerMoved, p});
        out.push_back(GuiEvent{GuiEvent::Kind::PrimaryPressed, p});
        out.push_back(GuiEvent{GuiEvent::Kind::Touch, p, id, Phase::Down});
        return;
    }
    if (c.pointer_drag) {
        if (std::any_of(c.touches.begin(), c.touches.end(), [](const auto& t) { return t.second.role == TouchRole::Pointer; }))
            return;
        c.touches[id] = {p, TouchRole::Pointer, {}};
        c.tap_candidates[id] = {p, true};
        out.push_back(PointerEvent{"down", p});
        return;
    }
    // There is one stick at most; a second touch in its region becomes a look touch.
    if (!c.pointer_taken && !c.stick && in_stick_region(view, p)) {
        c.touches[id] = {p, TouchRole::Stick, {}};
        c.stick = Stick{id, p, glm::vec2(0)};
        return;
    }
    c.touches[id] = {p, TouchRole::Look, {}};
    if (c.pointer_taken) c.tap_candidates[id] = {p, true};
    // A second finger means a pinch, so neither it nor the first one can still end as a tap.
    if (look_count(c) > 1)
        for (auto& [_, candidate] : c.tap_candidates) candidate.still_a_tap = false;
    recompute_pinch(c);
}

void move(TouchControls& c, uint64_t id, glm::vec2 p, std::vector<TouchOutput>& out) {
    auto it = c.touches.find(id);
    if (it == c.touches.end()) return;
    const glm::vec2 previous = it->second.position;
    it->second.position = p;
    auto candidate = c.tap_candidates.find(id);
    // Nothing sets the flag again during the touch, so a finger that strays and comes back is no
    // tap.
    if (candidate != c.tap_candidates.end() && glm::distance(candidate->second.start, p) >= kTapSlop)
        candidate->second.still_a_tap = false;
    switch (it->second.role) {
    case TouchRole::Stick:
        c.stick->vector = stick_vector(c.stick->origin, p);
        apply_stick(c, c.stick->vector, out);
        break;
    case TouchRole::Button:
        break;
    case TouchRole::Gui:
        out.push_back(GuiEvent{GuiEvent::Kind::PointerMoved, p});
        out.push_back(GuiEvent{GuiEvent::Kind::Touch, p, id, Phase::Move});
        break;
    case TouchRole::Look: {
        std::optional<float> d = look_count(c) >= 2 ? first_two_look_distance(c) : std::nullopt;
        // The zoom follows the logarithm of the ratio, so spreading from 100 to 200 and closing
        // back to 100 cancel out. The stored distance must be above 1 because it is the divisor.
        if (d && c.pinch_active && c.pinch_distance > 1) {
            out.push_back(CameraZoom{std::log(*d / c.pinch_distance) / kZoomStep});
            c.pinch_distance = *d;
        } else {
            const bool tap = candidate != c.tap_candidates.end() && candidate->second.still_a_tap;
            // While the touch may still become a tap the camera stays still, and the small
            // movement made until then is not caught up later.
            if (!tap) out.push_back(CameraDrag{2.0f * (p - previous)});
        }
        break;
    }
    case TouchRole::Pointer:
        out.push_back(PointerEvent{"move", p});
        break;
    }
}

void end(TouchControls& c, uint64_t id, glm::vec2 p, bool cancelled, std::vector<TouchOutput>& out) {
    auto it = c.touches.find(id);
    if (it == c.touches.end()) return;
    // Copied out and erased first, so that the recount of look touches below sees only those that
    // remain.
    const ActiveTouch touch = std::move(it->second);
    c.touches.erase(it);
    if (auto candidate = c.tap_candidates.find(id); candidate != c.tap_candidates.end()) {
        // The release point is checked as well, since it can lie away from the last reported move.
        if (!cancelled && candidate->second.still_a_tap && glm::distance(candidate->second.start, p) < kTapSlop)
            out.push_back(Tap{p});
        c.tap_candidates.erase(candidate);
    }
    switch (touch.role) {
    case TouchRole::Stick:
        c.stick.reset();
        // No direction is wanted any more, so every key the stick still holds is released,
        // including the run key.
        for (auto& [name, pressed] : stick_to_keys(c.held_keys, 0, 0, false)) out.push_back(InputChange{name, pressed});
        break;
    case TouchRole::Button:
        // Sent on a cancel too, so that a button cannot stay pressed.
        out.push_back(InputChange{touch.button, false});
        break;
    case TouchRole::Gui:
        out.push_back(GuiEvent{GuiEvent::Kind::PrimaryReleased, p});
        out.push_back(GuiEvent{GuiEvent::Kind::PointerGone, p});
        out.push_back(GuiEvent{GuiEvent::Kind::Touch, p, id, cancelled ? Phase::Cancel : Phase::Up});
        break;
    case TouchRole::Look:
        recompute_pinch(c);
        break;
    case TouchRole::Pointer:
        out.push_back(PointerEvent{cancelled ? "cancel" : "up", p});
        break;
    }
}

}  // namespace

void pointer_event(TouchControls& controls, uint64_t touch_id, glm::vec2 p, Phase phase, const Rect& game_view,
                   const GuiCoversPoint& gui_covers, std::vector<TouchOutput>& out) {
    // Every event counts as activity, which restarts the overlay's idle time.
    controls.last_touch = Clock::now();
    switch (phase) {
    case Phase::Down: down(controls, touch_id, p, game_view, gui_covers, out); break;
    case Phase::Move: move(controls, touch_id, p, out); break;
    case Phase::Up: end(controls, touch_id, p, false, out); break;
    case Phase::Cancel: end(controls, touch_id, p, true, out); break;
    }
}

void cancel_all(TouchControls& controls, std::vector<TouchOutput>& out) {
    while (!controls.touches.empty()) {
        // These refer into the map entry that `end` erases; passing id and position by value keeps
        // them valid there. Each round removes one touch, so the loop ends.
        const auto& [id, touch] = *controls.touches.begin();
        controls.last_touch = Clock::now();
        end(controls, id, touch.position, true, out);
    }
}

// Returns only differences, releases before presses, and then makes `held` the new set. With W
// held, x = 0.5 and y = -0.5 want W and D, so the only change is D pressed. Values within 0.35 of
// the centre press nothing.
std::vector<std::pair<std::string, bool>> stick_to_keys(std::vector<std::string>& held, float x, float y, bool run) {
    std::vector<std::string> wanted;
    if (y < -0.35f) wanted.push_back("W");
    if (y > 0.35f) wanted.push_back("S");
    if (x < -0.35f) wanted.push_back("A");
    if (x > 0.35f) wanted.push_back("D");
    if (run) wanted.push_back("Left Shift");
    std::vector<std::pair<std::string, bool>> changes;
    for (const std::string& name : held)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) changes.emplace_back(name, false);
    for (const std::string& name : wanted)
        if (std::find(held.begin(), held.end(), name) == held.end()) changes.emplace_back(name, true);
    held = std::move(wanted);
    return changes;
}

void apply_stick(TouchControls& controls, glm::vec2 vector, std::vector<TouchOutput>& out) {
    // The stick's vector never exceeds length 1, so running needs the finger almost at the rim or
    // beyond.
    const bool run = glm::length(vector) >= 0.95f;
    for (auto& [name, pressed] : stick_to_keys(controls.held_keys, vector.x, vector.y, run))
        out.push_back(InputChange{name, pressed});
}

glm::vec2 button_centre(const Rect& view, size_t index) {
    // Four places around the corner anchor; every further group of four sits 200 higher. In a 1000
    // by 600 view at the origin the anchor is (936, 464), and index 5 lands at (844, 292).
    static constexpr glm::vec2 kOffsets[4] = {{0, 0}, {-92, 28}, {-20, -92}, {-104, -64}};
    const glm::vec2 anchor(view.max_x - 64, view.max_y - 136);
    return anchor + kOffsets[index % 4] - glm::vec2(0, 200.0f * static_cast<float>(index / 4));
}

// Removes the prefix as often as it occurs and raises a first letter from a to z: "touch:jump"
// becomes "Jump".
std::string button_label(std::string_view name) {
    while (name.starts_with("touch:")) name.remove_prefix(6);
    std::string label(name);
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

std::optional<Overlay> overlay(const TouchControls& c, const Rect& view, Clock::time_point now) {
    // Nothing is drawn for an empty view or before the first touch.
    if (view.max_x <= view.min_x || view.max_y <= view.min_y || !c.last_touch) return std::nullopt;
    float opacity = 1;
    if (c.touches.empty()) {
        const float idle = std::chrono::duration<float>(now - *c.last_touch).count();
        // Full for three seconds after the last touch event, then fading out over one more: 3.25
        // seconds idle gives 0.75. While a touch is down the overlay stays full.
        opacity = std::clamp(1 - std::max(idle - 3.0f, 0.0f), 0.0f, 1.0f);
    }
    if (opacity <= 0) return std::nullopt;
    Overlay o;
    o.opacity = opacity;
    for (size_t i = 0; i < c.buttons.size(); ++i) {
        const bool active = std::any_of(c.touches.begin(), c.touches.end(), [&](const auto& t) {
            return t.second.role == TouchRole::Button && t.second.button == c.buttons[i];
        });
        const glm::vec2 centre = button_centre(view, i);
        // The filled disc goes in before its ring, and both before the label, with stronger
        // colours while the button is held.
        o.circles.push_back({centre, kButtonDrawRadius, true, 0, {0, 0, 0, uint8_t(active ? 170 : 110)}});
        o.circles.push_back({centre, kButtonDrawRadius, false, 2,
                             active ? std::array<uint8_t, 4>{200, 200, 200, 200} : std::array<uint8_t, 4>{90, 90, 90, 90}});
        o.labels.push_back({centre, button_label(c.buttons[i]), 16});
    }
    if (!c.pointer_taken) {
        if (c.stick) {
            o.circles.push_back({c.stick->origin, kStickRadius, false, 2, {90, 90, 90, 90}});
            // The vector has length 1 at most, so the knob's centre never leaves the ring.
            o.circles.push_back({c.stick->origin + c.stick->vector * kStickRadius, 24, true, 0, {120, 120, 120, 120}});
        } else {
            // With no stick in use a faint ring marks a resting place; the real stick is centred
            // where the finger lands.
            o.circles.push_back({{view.min_x + 90, view.max_y - 100}, kStickRadius, false, 2, {40, 40, 40, 40}});
        }
    }
    return o;
}

}  // namespace engine::core::touch
