#include "ui/gui/layers.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/gui.h"

namespace ui::gui {
namespace {

// Wheel steps as points of scrolling.
constexpr float kPointsPerWheelStep = 40;

struct LayerRecord {
    ImGuiWindow* window = nullptr;
    Order order = Order::Middle;
    std::uint64_t created = 0;
};

// The layers and the screen focus of one GUI context.
struct LayerState {
    int frame = -1;
    std::unordered_map<Id, std::uint64_t> created;  // layer id -> when it was first made
    std::uint64_t next_serial = 0;
    std::vector<LayerRecord> layers;                // this frame's, in the order begun
    std::unordered_map<std::uint32_t, Order> raised;  // window id -> order, for layers above the background
    Id focused = 0;
    Id focused_at_start = 0;
    Id activate = 0;  // a field to make active when it is met (a request or Tab)
    bool focus_claimed = false;
    std::vector<Id> tab_order;
    std::unordered_map<Id, ImGuiID> field_items;  // field id -> the toolkit's id of its text edit
};

const char kStateKey = 0;

LayerState& state_of(GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kStateKey);
    if (!slot) slot = std::make_shared<LayerState>();
    return *static_cast<LayerState*>(slot.get());
}

// The state with this frame's lists started.
LayerState& state() {
    LayerState& s = state_of(GuiContext::current());
    if (s.frame != ImGui::GetFrameCount()) {
        s.frame = ImGui::GetFrameCount();
        s.focused_at_start = s.focused;
        s.focus_claimed = false;
        s.layers.clear();
        s.tab_order.clear();
        s.field_items.clear();
    }
    return s;
}

ImRect rect_of(const Box& b) { return ImRect(b.min_x, b.min_y, b.max_x, b.max_y); }

bool activation_key_pressed() {
    return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
           ImGui::IsKeyPressed(ImGuiKey_Space, false);
}

// A screen layer, or none: the toolkit's window has the nav flags only screens give it.
bool owns_nav(const ImGuiWindow* window, const LayerState& s) {
    return window && s.raised.contains(window->RootWindow->ID);
}

void move_focus(LayerState& s, bool backwards) {
    if (s.tab_order.empty()) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const auto at = std::ranges::find(s.tab_order, s.focused);
    if (at == s.tab_order.end()) {
        // Tab reaches the screens only while no other window takes the keyboard.
        if (s.focused != 0 || (g.NavWindow && !owns_nav(g.NavWindow, s))) return;
    }
    if (auto field = s.field_items.find(s.focused); field != s.field_items.end() && g.ActiveId == field->second)
        ImGui::ClearActiveID();
    const auto n = static_cast<std::ptrdiff_t>(s.tab_order.size());
    std::ptrdiff_t i = at == s.tab_order.end() ? (backwards ? n - 1 : 0) : at - s.tab_order.begin();
    if (at != s.tab_order.end()) i = (i + (backwards ? n - 1 : 1)) % n;
    s.focused = s.tab_order[static_cast<std::size_t>(i)];
    if (s.field_items.contains(s.focused)) s.activate = s.focused;
}

// Middle layers go as one block above the background windows, by when they were made;
// foreground layers go on top of everything, background ones below everything. Only windows
// drawn this frame count as background: a layer no longer drawn keeps its old place in the
// list, often above a window that came up since, and would lift the block over that window.
void stack_layers(LayerState& s) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    std::vector<LayerRecord> sorted = s.layers;
    std::ranges::stable_sort(sorted, [](const LayerRecord& a, const LayerRecord& b) {
        return a.order != b.order ? a.order < b.order : a.created < b.created;
    });
    std::vector<ImGuiWindow*> middle;
    for (const LayerRecord& l : sorted)
        if (l.order == Order::Middle) middle.push_back(l.window);
    if (!middle.empty()) {
        auto& windows = g.Windows;
        for (ImGuiWindow* w : middle) windows.erase(windows.find(w));
        int at = 0;
        for (int i = 0; i < windows.Size; ++i)
            if (windows[i]->Active && (windows[i]->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) &&
                !s.raised.contains(windows[i]->ID))
                at = i + 1;
        for (std::size_t k = 0; k < middle.size(); ++k) windows.insert(windows.begin() + at + int(k), middle[k]);
    }
    for (const LayerRecord& l : sorted)
        if (l.order == Order::Foreground) ImGui::BringWindowToDisplayFront(l.window);
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (it->order == Order::Background) ImGui::BringWindowToDisplayBack(it->window);
}

// Open pop-ups (menus, dialogs) over every other window, in the order they opened, and the
// tooltips over them. Windows that come to the front every frame (a splitter, the error panel,
// the foreground layers) would otherwise lie over a dialog opened since: unseen where they
// draw nothing, they would take its clicks there.
void raise_popups() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (popup.Window && popup.Window->Active) ImGui::BringWindowToDisplayFront(popup.Window);
    std::vector<ImGuiWindow*> tooltips;
    for (ImGuiWindow* window : g.Windows)
        if (window->Active && (window->Flags & ImGuiWindowFlags_Tooltip)) tooltips.push_back(window);
    for (ImGuiWindow* tooltip : tooltips) ImGui::BringWindowToDisplayFront(tooltip);
}

}  // namespace

Id make_id(std::string_view text) { return ImHashData(text.data(), text.size(), 0x5c2e91u); }
Id mix_id(Id seed, std::string_view text) { return ImHashData(text.data(), text.size(), seed); }
Id mix_id(Id seed, std::uint64_t number) { return ImHashData(&number, sizeof number, seed); }

void begin_layer(Id id, Order order, float x, float y, float w, float h, bool takes_input, const Box& paint_clip) {
    LayerState& s = state();
    auto [it, fresh] = s.created.try_emplace(id, s.next_serial);
    if (fresh) ++s.next_serial;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove;
    if (!takes_input) flags |= ImGuiWindowFlags_NoInputs;
    char name[32];
    ImFormatString(name, sizeof name, "##layer%08x", id);
    ImGui::SetNextWindowPos({x, y});
    ImGui::SetNextWindowSize({std::max(w, 1.0f), std::max(h, 1.0f)});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    ImGui::Begin(name, nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    s.layers.push_back({window, order, it->second});
    if (order != Order::Background) s.raised[window->ID] = order;
    else s.raised.erase(window->ID);
    ImGui::PushClipRect({paint_clip.min_x, paint_clip.min_y}, {paint_clip.max_x, paint_clip.max_y}, false);
}

void end_layer() {
    ImGui::PopClipRect();
    ImGui::End();
}

ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }

Response interact(const Box& rect, Id id, Sense sense) {
    LayerState& s = state();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    Response r;
    const ImRect bb = rect_of(rect);
    // A drag area lets the widgets drawn over it take the pointer first.
    const ImGuiItemFlags item_flags = ImGuiItemFlags_NoNav | (sense == Sense::Drag ? ImGuiItemFlags_AllowOverlap : 0);
    if (!ImGui::ItemAdd(bb, id, nullptr, item_flags)) {
        // Clipped away: it keeps its place in the Tab order and its focus.
        if (sense == Sense::Click) s.tab_order.push_back(id);
        r.focused = s.focused == id;
        r.lost_focus = s.focused_at_start == id && !r.focused;
        return r;
    }
    if (sense == Sense::Hover) {
        // Hovering alone claims nothing, so widgets drawn later still get the pointer.
        r.hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
        return r;
    }
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(
        bb, id, &hovered, &held,
        ImGuiButtonFlags_PressedOnClickRelease | (sense == Sense::Drag ? ImGuiButtonFlags_AllowOverlap : 0));
    r.hovered = hovered;
    r.held = held;
    if (sense == Sense::Drag) {
        r.dragged = held && g.ActiveId == id;
        if (r.dragged) r.drag_dy = g.IO.MouseDelta.y;
        return r;
    }
    s.tab_order.push_back(id);
    r.clicked = pressed;
    // A press keeps the focus where it is (a click elsewhere would end it): buttons take the
    // keyboard only from Tab or a request, so a game's keys keep working after a HUD click.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && s.focused == id) s.focus_claimed = true;
    if (s.focused_at_start == id && s.focused == id && !g.IO.WantTextInput && activation_key_pressed())
        r.activated = true;
    r.focused = s.focused == id;
    r.lost_focus = s.focused_at_start == id && !r.focused;
    return r;
}

void request_focus(Id id) {
    LayerState& s = state();
    s.focused = id;
    s.focus_claimed = true;
}

bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
}

float pointer_delta_y() {
    const float d = ImGui::GetIO().MouseDelta.y;
    return std::isfinite(d) ? d : 0;
}

float wheel_y() { return ImGui::GetIO().MouseWheel * kPointsPerWheelStep; }

bool pointer_in(const Box& rect) {
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect({rect.min_x, rect.min_y}, {rect.max_x, rect.max_y});
}

Response text_field(Id id, const Box& rect, std::string& text, const FieldOptions& options) {
    LayerState& s = state();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    Response r;
    ImGui::PushID(static_cast<int>(id));
    const ImGuiID item = ImGui::GetID("##field");
    s.field_items[id] = item;
    s.tab_order.push_back(id);
    const bool was_active = g.ActiveId == item;
    if (options.enabled && !was_active && (options.take_focus || s.activate == id)) {
        ImGui::SetKeyboardFocusHere();
        s.focused = id;
        s.focus_claimed = true;
    }
    if (s.activate == id) s.activate = 0;

    // Rasterised at the field's size where a copy holds its text and hint; both draw with one font.
    const FontFace face = options.monospace ? FontFace::Monospace : FontFace::Text;
    ImFont* font = font_for_size(face, options.font_size, text.data(), text.data() + text.size());
    if (font != font_for_size(face, options.font_size, options.hint.data(), options.hint.data() + options.hint.size()))
        font = gui_font(face);
    const float base = font->FontSize * g.IO.FontGlobalScale;
    const float h = rect.max_y - rect.min_y;
    ImGui::SetCursorScreenPos({rect.min_x, rect.min_y});
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(base > 0 ? options.font_size / base : 1);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max((h - options.font_size) / 2, 0.0f)});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
    ImGui::PushStyleColor(ImGuiCol_Text, toolkit_color(options.color));
    ImGui::SetNextItemWidth(std::max(rect.max_x - rect.min_x, 1.0f));
    const std::string hint(options.hint);
    ImGui::InputTextWithHint("##field", hint.c_str(), &text,
                             options.enabled ? ImGuiInputTextFlags_None : ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGui::SetWindowFontScale(1);
    ImGui::PopFont();

    const bool active = ImGui::IsItemActive();
    r.hovered = ImGui::IsItemHovered();
    r.held = active && ImGui::IsMouseDown(ImGuiMouseButton_Left) && r.hovered;
    r.lost_focus = ImGui::IsItemDeactivated();
    if (active) {
        s.focused = id;
        s.focus_claimed = true;
    } else if (s.focused == id && (r.lost_focus || was_active)) {
        s.focused = 0;
    }
    r.focused = active;
    if (active) set_focused_text_kind(0);

    AccessNode node;
    node.role = Role::TextInput;
    node.label = options.label;
    if (!options.hint.empty()) node.placeholder = hint;
    node.enabled = options.enabled;
    GuiContext::current().describe_last_item(std::move(node));
    ImGui::PopID();
    return r;
}

void scroll_last_into_view() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::ScrollToRect(g.CurrentWindow, g.LastItemData.Rect, ImGuiScrollFlags_AlwaysCenterY);
}

void tooltip_on_hover(const Response& response, std::string_view text) {
    if (!response.hovered || text.empty()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

void describe(Id id, Role role, std::string_view name, bool enabled, std::optional<bool> checked) {
    AccessNode node;
    node.role = role;
    if (!name.empty()) node.label = std::string(name);
    node.enabled = enabled;
    node.checked = checked;
    if (enabled && (role == Role::Button || role == Role::CheckBox)) node.actions.push_back(AccessAction::Focus);
    GuiContext::current().describe_last_item(std::move(node), id);
}

void finish_layers(GuiContext& gui) {
    LayerState& s = state_of(gui);
    if (s.frame != ImGui::GetFrameCount()) {
        // No screen drew this frame: nothing holds the screen focus any more.
        s.focused = 0;
        s.layers.clear();
        s.raised.clear();
        raise_popups();
        return;
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Tab, false)) move_focus(s, ImGui::GetIO().KeyShift);
    if (!s.focus_claimed && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
        s.focused = 0;
    if (s.focused != 0 && std::ranges::find(s.tab_order, s.focused) == s.tab_order.end()) s.focused = 0;
    stack_layers(s);
    raise_popups();
    std::erase_if(s.raised, [&](const auto& entry) {
        return std::ranges::none_of(s.layers, [&](const LayerRecord& l) { return l.window->ID == entry.first; });
    });
}

bool is_raised_layer(GuiContext& gui, std::uint32_t window_id) { return state_of(gui).raised.contains(window_id); }

bool screen_focus_held(GuiContext& gui) { return state_of(gui).focused != 0; }

}  // namespace ui::gui
