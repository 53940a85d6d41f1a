#pragma once
// On-screen touch controls over the game view: a virtual stick, up to a few buttons per row,
// one-finger camera turning, pinch zoom, taps and raw pointer events. The run loop feeds every
// finger event in and applies the records that come out.
#include <glm/vec2.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sys/rect.h"

namespace engine::core::touch {

using Clock = std::chrono::steady_clock;

// Rectangles and points are GUI points in window space, y downwards.
using sys::Rect;

enum class Phase { Down, Move, Up, Cancel };
enum class TouchRole { Stick, Button, Gui, Look, Pointer };

struct Stick {
    uint64_t touch_id = 0;
    glm::vec2 origin{0};
    glm::vec2 vector{0};
};

struct ActiveTouch {
    glm::vec2 position{0};
    TouchRole role = TouchRole::Look;
    std::string button;  // for a button touch
};

struct TapCandidate {
    glm::vec2 start{0};
    bool still_a_tap = true;
};

struct TouchControls {
    std::optional<Stick> stick;
    std::vector<std::string> held_keys;
    std::vector<std::string> buttons;
    bool pinch_active = false;
    float pinch_distance = 0;
    std::optional<Clock::time_point> last_touch;
    std::map<uint64_t, TapCandidate> tap_candidates;
    std::map<uint64_t, ActiveTouch> touches;
    bool pointer_taken = false;
    bool pointer_drag = false;
    bool game_covered = false;
};

// What the controls ask of the run loop.
struct GuiEvent {
    enum class Kind { PointerMoved, PrimaryPressed, PrimaryReleased, PointerGone, Touch };
    Kind kind;
    glm::vec2 position{0};
    uint64_t touch_id = 0;     // for Touch
    Phase phase = Phase::Down;  // for Touch: start, move, end or cancel
    bool operator==(const GuiEvent&) const = default;
};
struct CameraDrag {
    glm::vec2 delta;
    bool operator==(const CameraDrag&) const = default;
};
struct CameraZoom {
    float steps;
    bool operator==(const CameraZoom&) const = default;
};
struct InputChange {
    std::string name;
    bool pressed;
    bool operator==(const InputChange&) const = default;
};
struct Tap {
    glm::vec2 position;
    bool operator==(const Tap&) const = default;
};
struct PointerEvent {
    std::string name;  // "down", "move", "up" or "cancel"
    glm::vec2 position;
    bool operator==(const PointerEvent&) const = default;
};
using TouchOutput = std::variant<GuiEvent, CameraDrag, CameraZoom, InputChange, Tap, PointerEvent>;

// Whether a GUI layer other than the background or the game view's own lies under a point.
using GuiCoversPoint = std::function<bool(glm::vec2)>;

inline constexpr float kStickRadius = 60;
inline constexpr float kButtonHitRadius = 43.7f;
inline constexpr float kButtonDrawRadius = 38;
inline constexpr float kTapSlop = 8;
inline constexpr float kZoomStep = 0.10536056f;  // -ln 0.9

void pointer_event(TouchControls& controls, uint64_t touch_id, glm::vec2 p, Phase phase, const Rect& game_view,
                   const GuiCoversPoint& gui_covers, std::vector<TouchOutput>& out);

// Ends every active touch as if cancelled (no taps).
void cancel_all(TouchControls& controls, std::vector<TouchOutput>& out);

// Key changes for a stick position: releases first (in held order), then presses.
std::vector<std::pair<std::string, bool>> stick_to_keys(std::vector<std::string>& held, float x, float y, bool run);

void apply_stick(TouchControls& controls, glm::vec2 vector, std::vector<TouchOutput>& out);

// The centre of the i-th button: rows of four, each row 200 points above the one before.
glm::vec2 button_centre(const Rect& game_view, size_t index);

// What the overlay paints, for the GUI frame to draw on its "touch_stick" layer. Colours are
// premultiplied RGBA 0-255.
struct OverlayCircle {
    glm::vec2 centre;
    float radius;
    bool filled;
    float outline_width;  // for outlines
    std::array<uint8_t, 4> colour;
};
struct OverlayLabel {
    glm::vec2 centre;
    std::string text;
    float size;
};
struct Overlay {
    float opacity = 0;
    std::vector<OverlayCircle> circles;
    std::vector<OverlayLabel> labels;
};

// Nothing (no value) when the overlay is not drawn at all.
std::optional<Overlay> overlay(const TouchControls& controls, const Rect& game_view, Clock::time_point now);

// "touch:jump" shows as "Jump".
std::string button_label(std::string_view name);

}  // namespace engine::core::touch
