#pragma once
// Pieces of the toolkit that docked, modal and full-page panels need and it lacks: bars along
// a side of a region that the user resizes by their inner edge, a temporary memory of floats
// per id, tests of the modal and pop-up stack, raising a layer, and scroll bars that float over
// the content instead of taking room beside it.
#include <optional>
#include <string_view>

#include "ui/gui/layers.h"

namespace ui::gui {

// Floats kept per id for as long as the GUI context lives; never written to disk.
std::optional<float> remembered(Id id);
void remember(Id id, float value);

enum class BarSide : unsigned char { Right, Bottom };

// A bar's width (right) or height (bottom): the default until the user resizes it, and the
// range it is kept in.
struct BarRange {
    float default_size = 0;
    float min = 0;
    float max = 0;
};

// Takes a bar with the id's remembered size (kept within the range) from that side of
// `region`, which keeps the rest; returns the bar's rectangle.
Box take_bar(Id id, Box& region, BarSide side, const BarRange& range);
// Inside the bar's window: the separator line on its inner edge and the handle there that
// resizes it within the range.
void bar_edge(Id id, const Box& bar, BarSide side, const BarRange& range);

// A pop-up that is not a modal (a menu, a choice list) is open now, or was when this frame's
// input arrived (a press of Escape may have closed it since).
bool popup_menu_open();
// The current window is the modal that lies above every other one.
bool is_topmost_modal();
// The current window is the topmost modal and this frame's input asks it to close: a click
// outside it, or Escape (taken, so nothing under the modal also sees it). An open menu or
// choice list takes that input first.
bool topmost_modal_dismissed();
// Begins the modal `id` centred on the screen over a dimmed backdrop, opening it when it is not
// open; `width` is its outer width, else its content's. False when the toolkit shows it no more
// (another modal took its place); end a true one with ImGui::EndPopup.
bool begin_centred_modal(std::string_view id, std::optional<float> width = std::nullopt);
// Moves the current window's layer above every other window.
void raise_current_layer();

// A vertical scroll bar over the right edge of the current window, for a window made without
// its own: thin while the pointer is away, full width while it is over the window or drags the
// handle. Made right after the window begins (so it takes the pointer before the content) and
// painted when it goes out of scope, over the content.
class FloatingScrollBar {
public:
    FloatingScrollBar();
    ~FloatingScrollBar();
    FloatingScrollBar(const FloatingScrollBar&) = delete;
    FloatingScrollBar& operator=(const FloatingScrollBar&) = delete;

    static constexpr float kWidth = 10, kMinHandle = 12, kInnerMargin = 4, kFloatingWidth = 2;

private:
    bool shown_ = false;
    float background_alpha_ = 0, handle_alpha_ = 0;
    Box track_{}, handle_{};
};

}  // namespace ui::gui
