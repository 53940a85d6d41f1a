/*
 * Lays out and draws one GUI frame around the game picture. Space is handed out from the outside
 * in: the mod dock cuts into the central area, the editor or the bare game gets what is left, and
 * the resulting game view, with its cut to the safe area, places the overlays, panels and hints
 * drawn after it. The editor's size from the previous frame is read before the dock is drawn,
 * because the dock comes first but has to leave the editor room. Requests left as flags in the
 * World are taken and cleared on the way, so each acts once.
 */
#include "sys/platform.h"

#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_video.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "app/app_menu.h"
#include "app/error_panel.h"
#include "app/overlay.h"
#include "cloud/join_link.h"
#include "cloud/join_prompt.h"
#include "cloud/online_permission.h"
#include "editor/editor.h"
#include "editor/highlight.h"
#include "editor/window_layout.h"
#include "engine/core/touch.h"
#include "engine/world/world.h"
#include "scripting/mods.h"
#include "scripting/rooms.h"
#include "ui/components/show_screens.h"
#include "ui/gui/context.h"
#include "ui/gui/touch_overlay.h"
#include "ui/gui/widgets.h"
#include "modui/mod_panels.h"

namespace sys {
namespace {

const ImU32 kAccent = IM_COL32(234, 90, 54, 255);

// NaN is tested by itself, so the result does not hang on the argument order of std::max and
// std::min, whose comparisons with NaN are false. Between numbers the inner side wins: greater(0,
// 44) is 44 and lesser(800, 766) is 766.
float greater(float view, float safe) { return std::isnan(safe) ? view : std::max(view, safe); }
float lesser(float view, float safe) { return std::isnan(safe) ? view : std::min(view, safe); }

// The code of the mod panels is coloured by the editor's highlighter.
const modui::CodeHighlighter& code_highlighter() {
    // Built on the first call and kept, so the returned reference stays valid from frame to frame.
    static const modui::CodeHighlighter highlighter = editor::highlight::highlight_by_language;
    return highlighter;
}

void draw_spotlight(const engine::world::World& world) {
    if (!world.guide_spotlight) return;
    const Rect outline = spotlight_outline(*world.guide_spotlight, world.time);
    constexpr float kStroke = 3.0f;
    // The stroke lies outside the outline's edge, at the corners too: a rounded corner's inner
    // edge reaches in by 0.29 of its radius, so near the pulse's smallest pad the radius shrinks
    // to keep a pixel clear of the spotlit box.
    const float half = kStroke / 2;
    // Recovers the padding that spotlight_outline added, so the pulse is computed in one place.
    const float pad = world.guide_spotlight->min_x - outline.min_x;
    // At the smallest pad, 1.5, this gives 0.5 / 0.293, about 1.7; from a pad of about 2.76
    // upwards the limit of 6 holds.
    const float radius = std::clamp((pad - 1.0f) / (1.0f - std::numbers::sqrt2_v<float> / 2), 0.0f, 6.0f);
    // AddRect strokes about half the width to each side of its path, hence the path moved out by
    // 1.5 and the radius enlarged by as much. The foreground list draws above the windows.
    ImGui::GetForegroundDrawList()->AddRect({outline.min_x - half, outline.min_y - half},
                                            {outline.max_x + half, outline.max_y + half}, kAccent, radius + half, 0,
                                            kStroke);
}

void draw_mouse_lock_hint(app::FrameContext& frame, const Rect& view, ImDrawList& root) {
    const engine::world::World& world = frame.world;
    // In relative mode the window already holds the mouse, so an invitation to click would be out
    // of date.
    if (!world.keys.lock_owner || world.keys.pointer_owner || SDL_GetWindowRelativeMouseMode(frame.window) ||
        frame.editor.shown || frame.menu.open || world.any_panel_open())
        return;
    constexpr const char* kHint = "Click to lock mouse · Esc to release";
    constexpr float kSize = 16;
    ImFont* font = ImGui::GetFont();
    // Measured at the size it is drawn in, which centring needs: a 300 wide text in a view from 0
    // to 800 starts at 250.
    const float width = font->CalcTextSizeA(kSize, FLT_MAX, 0, kHint).x;
    root.AddText(font, kSize, {(view.min_x + view.max_x) / 2 - width / 2, view.min_y + 24}, IM_COL32_WHITE, kHint);
}

// Over the game view, above its bottom edge, for a few seconds after a click on the game
// picture: the moment a player expects the keys to go to it. Gone once the pointer leaves it.
void draw_keys_hint(app::FrameContext& frame, const Rect& view) {
    const engine::world::World& world = frame.world;
    const std::optional<std::string_view> hint =
        keys_elsewhere_hint(frame.editor.shown, world.any_panel_open(), frame.menu.open, world.game_covered());
    // view_rect can return an empty or inverted rectangle; written as negated comparisons, the
    // test turns away NaN sides too.
    if (!hint || !(view.max_x > view.min_x) || !(view.max_y > view.min_y)) return;
    const ImGuiIO& io = ImGui::GetIO();
    const auto in_view = [&](const ImVec2& p) { return view.contains(p.x, p.y); };
    constexpr double kShownSeconds = 3;
    // Before any click the stored click time and position are zero, so without the count the app's
    // first three seconds could pass for a click at (0, 0).
    const bool clicked_there = io.MouseClickedLastCount[0] > 0 && ImGui::GetTime() - io.MouseClickedTime[0] < kShownSeconds &&
                               in_view(io.MouseClickedPos[0]);
    if (!clicked_there || !in_view(io.MousePos)) return;
    // Over the game picture: no GUI window under the pointer, or the game window's own.
    const ImGuiWindow* hovered = ImGui::GetCurrentContext()->HoveredWindow;
    const auto& layer = frame.editor.game_view_layer;
    // With the editor closed there is no layer, so any hovered window stops the hint. Windows that
    // take no input, such as root and the hint itself, are never the hovered one.
    if (hovered && !(layer && hovered->ID == layer->id)) return;
    // The pivot {0.5, 1} anchors the bottom centre, so the hint sits 12 above the view's edge
    // whatever size auto-resize gives it.
    ImGui::SetNextWindowPos({(view.min_x + view.max_x) / 2, view.max_y - 12}, ImGuiCond_Always, {0.5f, 1});
    ImGui::SetNextWindowBgAlpha(0.85f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("keys_hint", nullptr, kFlags)) {
        // NoFocusOnAppearing also keeps a new window from being raised, so it is raised here
        // without taking the focus.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ui::gui::label(*hint);
    }
    // ImGui wants End after Begin even when Begin returned false.
    ImGui::End();
}

}  // namespace

std::optional<std::string_view> keys_elsewhere_hint(bool editor_shown, bool panel_open, bool menu_open,
                                                    bool game_covered) {
    if (menu_open || game_covered) return std::nullopt;
    // Asked before the panel, so with both open the player is told about the editor.
    if (editor_shown) return "Keys go to the editor \u00B7 F2 closes it to play";
    if (panel_open) return "Keys go to the open panel \u00B7 close it to play";
    return std::nullopt;
}

Rect view_rect(const Rect& game_view, const Rect& safe) {
    // Where the two areas do not overlap the result is inverted: a view from 0 to 100 and a safe
    // area starting at 120 give min 120, max 100.
    return {greater(game_view.min_x, safe.min_x), greater(game_view.min_y, safe.min_y),
            lesser(game_view.max_x, safe.max_x), lesser(game_view.max_y, safe.max_y)};
}

Rect spotlight_outline(const Rect& target, double time) {
    // Swings between 1.5 and 6.5, once in about 1.57 time units. At time 0 the pad is 4, so a side
    // pair 10 and 20 becomes 6 and 24. The sine is taken in double and only the result is cut to
    // float.
    const float pad = float(2.5 * std::sin(4 * time) + 4);
    return {target.min_x - pad, target.min_y - pad, target.max_x + pad, target.max_y + pad};
}

void draw_frame_ui(app::FrameContext& frame) {
    engine::world::World& world = frame.world;
    editor::Editor& editor = frame.editor;
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const Rect window{0, 0, screen.x, screen.y};
    const Rect& safe = frame.window_metrics;

    // The root area: the whole window on the background layer. It takes no input, so clicks
    // on the game reach the game.
    constexpr ImGuiWindowFlags kRoot = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(screen);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("root", nullptr, kRoot);
    // Begin has taken the border size by now; popping it here leaves the windows begun inside root
    // with their own borders.
    ImGui::PopStyleVar();
    ImDrawList& root = *ImGui::GetWindowDrawList();

    // The central area, bounded by the safe area; the docked panels take their room first.
    ui::gui::Box central{safe.min_x, safe.min_y, safe.max_x, safe.max_y};
    // Copied before the dock shrinks central: the layout choice and the editor both need the uncut
    // area.
    const Rect whole{central.min_x, central.min_y, central.max_x, central.max_y};
    const float window_w = whole.width(), window_h = whole.height();
    // The editor's panel as it stood last frame, along the axis it shares with the bars.
    const auto last = world.host_areas.find("editor");
    const bool portrait = editor::choose_layout(window_w, window_h, world.tabbed_editor, editor.fill) ==
                          editor::WindowLayout::Portrait;
    // Height counts in portrait and width otherwise; 0 stands for no editor area recorded last
    // frame.
    const float editor_size = last == world.host_areas.end() ? 0 : portrait ? last->second.height() : last->second.width();
    const editor::RoomBeside keep =
        editor::room_beside_docks(window_w, window_h, editor.shown, world.tabbed_editor, editor.fill, editor_size);
    modui::draw_mod_dock(central, world, code_highlighter(), {keep.width, keep.height, keep.least_width, keep.least_height});
    // Invalidates the iterator last, so its size had to be read into editor_size above.
    world.host_areas.clear();
    if (editor.shown) {
        // The editor lays itself out in what the dock bars left, so that it never covers them.
        editor.ui(world, frame.mod_runner, Rect{central.min_x, central.min_y, central.max_x, central.max_y},
                  whole);
    } else {
        // Dropped so that no stale window id reaches the overlay, the fill panel or the keys hint.
        // Without docked panels the game gets the full window, unsafe edges included.
        editor.game_view_layer.reset();
        editor.game_view_rect = world.docked_panel_open()
                                    ? Rect{central.min_x, central.min_y, central.max_x, central.max_y}
                                    : window;
    }
    const Rect game_view = editor.game_view_rect.value_or(window);
    const Rect view = view_rect(game_view, safe);
    // The origin is the corner of the full game view, not of its safe cut.
    world.view_origin = {game_view.min_x, game_view.min_y};
    const std::optional<std::uint64_t> layer =
        editor.game_view_layer ? std::optional<std::uint64_t>(editor.game_view_layer->id) : std::nullopt;

    app::draw_overlay(game_view, layer, world.draw_list, frame.view_projection);
    ui::components::show_screens(ui::gui::GuiContext::current(), world, game_view, view);
    if (frame.log_shown) app::draw_log_box(game_view);
    draw_spotlight(world);
    modui::draw_fill_panel(world, game_view, view, layer, code_highlighter());
    modui::draw_mod_panels(world, safe, code_highlighter());
    modui::draw_mod_modal(world, code_highlighter());

    // The condition tests whether a request is there, not its value: a stored false opens the
    // dialog as well.
    if (const std::optional<bool> request = std::exchange(world.app_flags.show_new, std::nullopt))
        editor.open_new_dialog(*request);
    editor.new_mod_dialog(frame.mod_runner, world);
    if (std::optional<cloud::JoinLink> link = cloud::take_pending_join_link())
        cloud::ui::join_group_prompt(editor.cloud, std::move(*link));
    if (std::exchange(world.app_flags.show_account, false)) editor.cloud.account_open = true;
    if (std::exchange(world.app_flags.show_groups, false)) {
        editor.cloud.account_open = true;
        // Tab 3 is chosen only when an account is present.
        editor.cloud.account_tab = editor.cloud.account ? 3 : 0;
    }
    editor.update_cloud_side(frame.mod_runner, world);
    frame.rooms.retain_mods(world.mod_names, world);
    // The callback captures by reference, so it must not be kept beyond this call.
    frame.rooms.pump(world, [&](std::string_view mod) {
        return cloud::check_online_permission(editor.cloud, frame.dirs.mods, world.folders.saves, mod);
    });
    app::error_panel(frame.error_panel, ui::gui::GuiContext::current(), view, editor, frame.mod_runner, frame.dirs.mods);
    if (!frame.touch.game_covered) ui::gui::draw_overlay(frame.touch, view);
    draw_mouse_lock_hint(frame, view, root);
    draw_keys_hint(frame, view);
    modui::draw_screen_buttons(world, view);
    app::app_menu_button(frame.menu, view);
    // Set ahead of app_menu, so the menu sees the request in this same frame.
    if (std::exchange(world.app_flags.show_mods, false)) frame.menu.mods_page_open = true;
    // Asked of SDL each frame, so a change made by the window system is noticed too.
    const bool full_screen = (SDL_GetWindowFlags(frame.window) & SDL_WINDOW_FULLSCREEN) != 0;
    app::app_menu(frame.menu, world, frame.mod_runner, editor,
                        {frame.log_shown, frame.keyboard_shown, frame.fullscreen_request, full_screen, frame.touch_mode});
    const glm::vec2 char_size = app::monospace_metrics();
    // Stored last: whatever read char_size earlier in this call saw the previous value.
    world.char_size = {char_size.x, char_size.y};
    // Closes root, open since the top; an early return added in between would have to close it
    // too.
    ImGui::End();
}

}  // namespace sys
