/*
 * Works out where resizable bars, modals and a floating scroll bar go, and handles the pointer and
 * key input they react to. A bar takes two steps: take_bar cuts it from the region using the
 * remembered size, then bar_edge, called inside the bar's window, stores a new size while its
 * handle is dragged, which the next take_bar picks up. The modal tests read ImGui's stack of open
 * pop-ups, and the scroll bar splits its work between constructor and destructor so that input
 * comes before the content and painting after it.
 */
#include "ui/gui/bars.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"

namespace ui::gui {
namespace {

constexpr float kHandle = 6;  // how far into the bar its resize handle reaches

const char kBarMemoryKey = 0;

// The map hangs on the current GUI context, made on first use, so each context has its own sizes.
// The key is the address of kBarMemoryKey; its value is not read.
std::unordered_map<Id, float>& memory() {
    std::shared_ptr<void>& slot = GuiContext::current().attachment(&kBarMemoryKey);
    if (!slot) slot = std::make_shared<std::unordered_map<Id, float>>();
    return *static_cast<std::unordered_map<Id, float>*>(slot.get());
}

float bar_size(Id id, const BarRange& range) {
    // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds: with
    // min 200 and max 150 the size is 200.
    const float max = std::max(range.max, range.min);
    return std::clamp(remembered(id).value_or(range.default_size), range.min, max);
}

}  // namespace

std::optional<float> remembered(Id id) {
    const auto& m = memory();
    if (auto it = m.find(id); it != m.end()) return it->second;
    return std::nullopt;
}

void remember(Id id, float value) { memory()[id] = value; }

// Bars are cut in call order, each from what the earlier ones left. A region from x 0 to 1000 and
// a size of 300 give a right bar from 700 to 1000 and leave 0 to 700. A region smaller than the
// size goes wholly to the bar and is left empty.
Box take_bar(Id id, Box& region, BarSide side, const BarRange& range) {
    const float size = bar_size(id, range);
    Box bar = region;
    if (side == BarSide::Right) {
        bar.min_x = std::max(region.max_x - size, region.min_x);
        region.max_x = bar.min_x;
    } else {
        bar.min_y = std::max(region.max_y - size, region.min_y);
        region.max_y = bar.min_y;
    }
    return bar;
}

void bar_edge(Id id, const Box& bar, BarSide side, const BarRange& range) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool right = side == BarSide::Right;
    const ImRect handle = right ? ImRect(bar.min_x, bar.min_y, bar.min_x + kHandle, bar.max_y)
                                : ImRect(bar.min_x, bar.min_y, bar.max_x, bar.min_y + kHandle);
    const ImGuiID item = window->GetID("##bar_edge");
    bool hovered = false, held = false;
    // The handle lies in the window's padding, outside the clip of its content.
    ImGui::PushClipRect({bar.min_x, bar.min_y}, {bar.max_x, bar.max_y}, false);
    ImGui::ItemAdd(handle, item, nullptr, ImGuiItemFlags_NoNav);
    // FlattenChildren lets the handle react even where a child window of the bar lies over it.
    ImGui::ButtonBehavior(handle, item, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
    ImGui::PopClipRect();
    if (hovered || held) ImGui::SetMouseCursor(right ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (held) {
        // The bar's outer edge stays; its inner edge follows the pointer.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The size is the distance from the outer edge to the pointer: with the right edge at 1000
        // and the pointer at 650 the bar becomes 350 wide, if the range allows it.
        remember(id, std::clamp(right ? bar.max_x - mouse.x : bar.max_y - mouse.y, range.min,
                                std::max(range.max, range.min)));
    }
    const ImU32 color = ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive
                                           : hovered ? ImGuiCol_SeparatorHovered
                                                     : ImGuiCol_Separator);
    ImDrawList& painter = *window->DrawList;
    // The line also lies in the padding, so the content's clip would cut it off. The half-point
    // offsets below centre it on the first pixel row or column.
    painter.PushClipRectFullScreen();
    if (right)
        painter.AddLine({bar.min_x + 0.5f, bar.min_y}, {bar.min_x + 0.5f, bar.max_y}, color);
    else
        painter.AddLine({bar.min_x, bar.min_y + 0.5f}, {bar.max_x, bar.min_y + 0.5f}, color);
    painter.PopClipRect();
}

bool popup_menu_open() {
    if (GuiContext::current().popup_menu_was_open()) return true;
    // An entry whose window has not been begun yet counts as a menu, since nothing marks it as a
    // modal.
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
        if (!popup.Window || !(popup.Window->Flags & ImGuiWindowFlags_Modal)) return true;
    return false;
}

bool is_topmost_modal() {
    ImGuiWindow* top = nullptr;
    // The stack runs from bottom to top, so the last modal found is the topmost; menus opened
    // above it are skipped. Comparing root windows lets this be called from a child window of the
    // modal.
    for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
        if (popup.Window && (popup.Window->Flags & ImGuiWindowFlags_Modal)) top = popup.Window;
    return top && top == ImGui::GetCurrentWindow()->RootWindow;
}

bool topmost_modal_dismissed() {
    if (!is_topmost_modal() || popup_menu_open()) return false;
    // A window that appears this frame has no size yet: every click would seem to miss it.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !window->Appearing && !window->Rect().Contains(ImGui::GetIO().MousePos))
        return true;
    // Key repeat is off, so holding Escape down does not go on to dismiss the next modal
    // underneath.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
        take_key_presses(ImGuiKey_Escape);
        return true;
    }
    return false;
}

bool begin_centred_modal(std::string_view id, std::optional<float> width) {
    constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_AlwaysAutoResize;
    // The id is hashed on its own rather than within the current window, so the same name means
    // the same pop-up wherever this is called from.
    const ImGuiID popup = ImHashStr(id.data(), id.size());
    if (!ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // Set on every call, with the window's own middle as pivot, so it stays centred when its
    // content or the screen changes size.
    ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    // Equal lower and upper widths fix the width, while the height still follows the content up to
    // the screen's height.
    if (width) ImGui::SetNextWindowSizeConstraints({*width, 0}, {*width, std::max(screen.y, 1.0f)});
    return ImGui::BeginPopupEx(popup, kModal);
}

void raise_current_layer() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()->RootWindow); }

FloatingScrollBar::FloatingScrollBar() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Last frame's content decides the range, as it does for the toolkit's own bars.
    const float range = window->ScrollMax.y;
    // Nothing to scroll: shown_ stays false and the destructor paints nothing.
    if (!(range > 0)) return;
    shown_ = true;
    const float right = window->Pos.x + window->Size.x;
    const ImRect area(right - kWidth, window->Pos.y + kInnerMargin, right, window->Pos.y + window->Size.y - kInnerMargin);
    const float track_length = std::max(area.GetHeight(), 1.0f);
    const float visible = window->Size.y;
    // The handle covers the visible share of the content: a window 400 high with a scroll range of
    // 600 has a track of 392 and a handle of 392 * 400 / 1000 = 156.8.
    const float handle_length = std::clamp(track_length * visible / (visible + range), kMinHandle, track_length);
    const ImGuiID item = window->GetID("##floating_scroll");
    bool hovered = false, held = false;
    ImGui::PushClipRect(window->Rect().Min, window->Rect().Max, true);
    ImGui::ItemAdd(area, item, nullptr, ImGuiItemFlags_NoNav);
    ImGui::ButtonBehavior(area, item, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    ImGui::PopClipRect();
    if (held) {
        // The handle's middle follows the pointer.
        const float mouse = ImGui::GetIO().MousePos.y;
        // Inverse of the handle placement below: with those numbers, a pointer 196 down the track
        // gives (196 - 78.4) / 235.2 = 0.5, so the scroll goes to 300. The lower bound of 1 avoids
        // dividing by zero when the handle fills the track.
        const float t = (mouse - area.Min.y - handle_length / 2) / std::max(track_length - handle_length, 1.0f);
        // ImGui applies this when the window next begins, so the handle below is still placed from
        // the current scroll.
        ImGui::SetScrollY(window, std::clamp(t, 0.0f, 1.0f) * range);
    }
    const float t = std::clamp(window->Scroll.y / range, 0.0f, 1.0f);
    const float top = area.Min.y + (track_length - handle_length) * t;
    const bool active = held || hovered || ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    const float width = active ? kWidth : kFloatingWidth;
    // With the pointer away both alphas are 0, and the destructor then skips painting; the area
    // that takes the pointer keeps its full width.
    background_alpha_ = held ? 0.7f : active ? 0.4f : 0.0f;
    handle_alpha_ = held ? 1.0f : active ? 0.6f : 0.0f;
    track_ = {right - width, area.Min.y, right, area.Max.y};
    handle_ = {right - width, top, right, top + handle_length};
}

// Paints into the current window's draw list, so the object must go out of scope before that
// window is ended.
FloatingScrollBar::~FloatingScrollBar() {
    if (!shown_ || (background_alpha_ <= 0 && handle_alpha_ <= 0)) return;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.PushClipRectFullScreen();
    const float radius = (track_.max_x - track_.min_x) / 2;
    painter.AddRectFilled({track_.min_x, track_.min_y}, {track_.max_x, track_.max_y},
                          ImGui::GetColorU32(ImGuiCol_ScrollbarBg, background_alpha_), radius);
    painter.AddRectFilled({handle_.min_x, handle_.min_y}, {handle_.max_x, handle_.max_y},
                          ImGui::GetColorU32(ImGuiCol_ScrollbarGrab, handle_alpha_), radius);
    painter.PopClipRect();
}

}  // namespace ui::gui
