// One frame: input, the mods' update and the World's tick, the camera, the GUI frame and the
// window's own changes; then the rendering half.
#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/access_tree_file.h"
#include "app/automation.h"
#include "app/camera_control.h"
#include "app/frame_clock.h"
#include "app/shell.h"
#include "app/shell_flags.h"
#include "app/text_size.h"
#include "base/files.h"
#include "engine/world/ui_objects.h"
#include "sys/log.h"
#include "sys/platform.h"
#include "sys/process.h"
#include "ui/components/show_screens.h"

namespace app {
namespace {

// The test is for equality with the counter run_frame has just raised, so MORVIC_PANEL is looked
// at in one frame and not retried when no title matches then.
inline constexpr uint64_t kPanelFrame = 10;

// The World as the panel layout sees it.
class LayoutView final : public ui::gui::LayoutWorld {
public:
    explicit LayoutView(engine::world::World& world) : world_(world) {}
    std::string current_experience() const override { return world_.experience_name; }
    std::vector<ui::gui::PanelState> tool_panels() const override {
        std::vector<ui::gui::PanelState> panels;
        // Entries that can't be read right now are skipped, so a position in the result need not
        // be the same position in world_.panels.
        for (const engine::world::PanelEntry& entry : world_.panels)
            if (const auto panel = entry.panel.try_read())
                panels.push_back({(*panel)->title, (*panel)->open, (*panel)->docked});
        return panels;
    }
    bool set_panel_open(const std::string& title, bool open, bool docked) override {
        return world_.set_panel_open(title, open, docked);
    }

private:
    engine::world::World& world_;
};

// The event joins SDL's queue after this frame's events were pumped, so route() sees it in the
// next frame. In touch mode route() drops it like a real mouse event.
void push_tap_event(SDL_Window* window, const TapStep& step) {
    SDL_Event event{};
    const SDL_WindowID id = SDL_GetWindowID(window);
    if (step.kind == TapStep::Kind::Motion) {
        event.type = SDL_EVENT_MOUSE_MOTION;
        event.motion.windowID = id;
        event.motion.which = 0;
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = step.x;
        event.motion.y = step.y;
    } else {
        event.type = step.kind == TapStep::Kind::Down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        event.button.windowID = id;
        event.button.which = 0;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.down = step.kind == TapStep::Kind::Down;
        event.button.clicks = 1;
        event.button.x = step.x;
        event.button.y = step.y;
    }
    SDL_PushEvent(&event);
}

void run_automation(Shell& s) {
    // From the chosen frame on the request is set again every frame, as long as screenshot_target
    // holds a path.
    if (s.screenshot_target &&
        s.frame >= parse_screenshot_frame(sys::environment_variable("MORVIC_SCREENSHOT_AT")))
        s.pending_screenshot = *s.screenshot_target;
    // Keys skip the event queue and the GUI and go straight to the World, so the mods see them in
    // this same frame's update.
    if (auto keys = sys::environment_variable("MORVIC_KEYS"))
        if (auto step = key_script_step(*keys, s.frame))
            step->pressed ? s.world->press_input(step->input) : s.world->release_input(step->input);
    if (auto taps = sys::environment_variable("MORVIC_TAPS"))
        if (auto step = tap_script_step(*taps, s.frame)) push_tap_event(s.win(), *step);
}

void write_access_tree(Shell& s) {
    if (!s.access_tree_file || !s.gui->frame_tree()) return;
    (void)base::write_file_atomic(*s.access_tree_file, access_tree_text(*s.gui->frame_tree(), s.pixels_per_point(), s.frame));
}

void open_panel_from_environment(engine::world::World& world) {
    const std::optional<std::string> title = sys::environment_variable("MORVIC_PANEL");
    if (!title) return;
    // The panel's title as it reads now, not the one it was made with.
    for (std::size_t at = 0; at < world.panels.size(); ++at) {
        // The panel is read in a scope of its own: opening it needs it free.
        if (const auto panel = world.panels[at].panel.try_read(); !panel || (*panel)->title != *title) continue;
        // Opens by index, so of several panels with the same title the first readable one wins.
        world.set_panel_open_at(at, true);
        return;
    }
}

void set_view_values(Shell& s, const sys::Rect& safe) {
    // The scale given to the mods has a floor: 0.3 pixels per point is passed on as 0.5.
    s.world->dpi_scale = std::max(s.pixels_per_point(), 0.5f);
    const sys::Rect view = s.game_view();
    // A view without area leaves the previous screen size and safe area in place, so scripts don't
    // get a zero size to divide by.
    if (has_no_area(view)) return;
    s.world->screen_size = {double(view.max_x) - view.min_x, double(view.max_y) - view.min_y};
    s.world->safe_area = safe_area_inside(view, safe);
}

// False means the editor holds the game paused, and run_frame then skips the World's tick as well.
// A single step is used up here, so it lets exactly one update and one tick through. The pause
// counts only while the editor is shown.
bool update_mods(Shell& s, double dt) {
    if (s.editor->shown && s.editor->paused) {
        if (!s.editor->single_step) return false;
        s.editor->single_step = false;
    }
    s.mods->update(*s.world, dt);
    return true;
}

// Compares this frame's state with what s.touch remembers from the last one. When the game becomes
// covered or uncovered, or the pointer gains or loses an owner, running touches are cancelled, so
// a finger that went down under the old state can't carry on under the new one. `covered` was read
// before the mods ran; a change they make to it is noticed in the next frame.
void after_update(Shell& s, bool covered) {
    s.touch.pointer_drag = s.world->keys.drag_events;
    if (covered != s.touch.game_covered) {
        s.world->reset_pointer();
        cancel_touches(s);
        s.touch.game_covered = covered;
    }
    const bool taken = s.world->keys.pointer_owner.has_value();
    if (taken != s.touch.pointer_taken) {
        cancel_touches(s);
        s.touch.pointer_taken = taken;
    }
    if (taken && s.relative_mouse()) s.set_relative_mouse(false);
}

ShellFlags shell_flags(const Shell& s) { return {s.editor->shown, s.log_shown, s.keyboard_shown, s.touch_mode}; }

// A script that opened the editor frees a locked mouse for it; one that closed it puts the
// default cursor back, which the GUI must not think it still shows otherwise.
void adopt_flags(Shell& s) {
    // Starts from the shell's present values, which take_flags_back then updates from the World.
    // touch_mode travels to the scripts in the same struct but is not copied back below.
    ShellFlags flags = shell_flags(s);
    const EditorChange change = take_flags_back(*s.world, flags);
    if (change == EditorChange::Opened) s.set_relative_mouse(false);
    if (change == EditorChange::Closed) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        s.gui->forget_cursor();
    }
    s.editor->shown = flags.editor_shown;
    s.log_shown = flags.log_shown;
    s.keyboard_shown = flags.keyboard_shown;
}

// Taken after the tick and used by both the GUI frame and the rendering, so labels and scene agree
// on one view. The sizes are raised to at least 1, so a view of 0 by 0 gives an aspect of 1
// instead of a division by zero.
FrameCamera frame_camera(const Shell& s) {
    const engine::world::Camera& camera = s.world->camera;
    FrameCamera result;
    result.target = camera.target_point(*s.world);
    result.eye = camera.eye(result.target);
    const float aspect = float(std::max(s.view_width, 1u)) / float(std::max(s.view_height, 1u));
    result.view_projection = camera.view_projection(result.target, aspect);
    return result;
}

// Kind 0 is plain text, 1 a user name, anything else a hidden password. For the last two the
// keyboard must not alter what is typed, so capitals and correction are switched off.
void start_text_input(SDL_Window* window, uint8_t kind) {
    SDL_PropertiesID props = SDL_CreateProperties();
    if (kind == 0) {
        SDL_SetNumberProperty(props, SDL_PROP_TEXTINPUT_TYPE_NUMBER, SDL_TEXTINPUT_TYPE_TEXT);
    } else {
        SDL_SetNumberProperty(props, SDL_PROP_TEXTINPUT_TYPE_NUMBER,
                              kind == 1 ? SDL_TEXTINPUT_TYPE_TEXT_USERNAME : SDL_TEXTINPUT_TYPE_TEXT_PASSWORD_HIDDEN);
        SDL_SetNumberProperty(props, SDL_PROP_TEXTINPUT_CAPITALIZATION_NUMBER, SDL_CAPITALIZE_NONE);
        SDL_SetBooleanProperty(props, SDL_PROP_TEXTINPUT_AUTOCORRECT_BOOLEAN, false);
        SDL_SetBooleanProperty(props, SDL_PROP_TEXTINPUT_MULTILINE_BOOLEAN, false);
    }
    SDL_StartTextInputWithProperties(window, props);
    SDL_DestroyProperties(props);
}

// Window coordinates truncated into an int: beyond the range saturates, NaN gives 0.
int to_window_int(float value) {
    // NaN has to go first: it fails both comparisons below, and casting it to int is undefined.
    if (std::isnan(value)) return 0;
    // float(INT_MAX) rounds up to 2147483648, one more than an int holds, so equality must
    // saturate too.
    if (value >= float(INT_MAX)) return INT_MAX;
    if (value <= float(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

void update_text_input(Shell& s) {
    const bool field = s.gui->text_input_wanted();
    const bool wanted = field || s.keyboard_shown;
    const uint8_t kind = field ? s.gui->text_input_kind() : 0;
    // A change of kind starts input again even while it is active, as when the focus moves from a
    // name to a password field. Without a field, keyboard_shown alone asks for kind 0.
    if (wanted && (!s.text_input_active || kind != s.text_input_kind)) {
        start_text_input(s.win(), kind);
        s.text_input_kind = kind;
    } else if (!wanted && s.text_input_active) {
        SDL_StopTextInput(s.win());
    }
    if (field) {
        const float scale = s.gui->display_scale(s.win());
        const auto [left, top, right, bottom] = s.gui->text_input_rect();
        // GUI points become window coordinates: a left edge of 100 at scale 1.5 is 150. Width and
        // height stay at least 1. The area is sent every frame, so it follows a field that moves.
        const SDL_Rect area{to_window_int(left * scale), to_window_int(top * scale),
                            to_window_int(std::max((right - left) * scale, 1.0f)),
                            to_window_int(std::max((bottom - top) * scale, 1.0f))};
        SDL_SetTextInputArea(s.win(), &area, 0);
    }
    s.text_input_active = wanted;
}

void switch_fullscreen(Shell& s) {
    // The request is cleared before the attempt, so a failed switch is logged once and not
    // repeated every frame.
    if (!std::exchange(s.fullscreen_request, false)) return;
    const bool now = (SDL_GetWindowFlags(s.win()) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!SDL_SetWindowFullscreen(s.win(), !now)) sys::log_info(fmt::format("full screen: {}", SDL_GetError()));
}

// Checked after the events and again once the mods and the GUI have run: a mod that unlocks
// the mouse (or a panel that opens) lets it go in the same frame, so no motion that the next
// frame pumps still turns the camera.
void release_capture_unless_kept(Shell& s) {
    // Capture needs a lock_owner and none of the things that want a free pointer. This only ever
    // releases the mouse; it doesn't lock it.
    const bool keep_capture = !s.editor->shown && !s.menu.open && !s.world->any_panel_open() &&
                              !s.world->keys.pointer_owner && s.world->keys.lock_owner;
    if (!keep_capture && s.relative_mouse()) s.set_relative_mouse(false);
}

}  // namespace

bool Shell::ui_mode() const { return editor->shown || world->any_panel_open() || menu.open; }

float Shell::pixels_per_point() const {
    int width = 0, pixel_width = 0, height = 0, pixel_height = 0;
    SDL_GetWindowSize(win(), &width, &height);
    SDL_GetWindowSizeInPixels(win(), &pixel_width, &pixel_height);
    // A window 1000 wide with 2000 pixels has a ratio of 2; at a display scale of 1.5 that makes 3
    // pixels per point. Width 0 is divided as 1, and the floor keeps the ratio above zero.
    const float ratio = float(pixel_width) / float(width == 0 ? 1 : width);
    return gui->display_scale(win()) * std::max(ratio, 0.001f);
}

sys::Rect Shell::game_view() const {
    // The editor's rectangle wins when there is one; otherwise the view is the whole window in GUI
    // points, so 1200 wide at scale 1.5 gives 800.
    if (editor->game_view_rect) return *editor->game_view_rect;
    int width = 0, height = 0;
    SDL_GetWindowSize(win(), &width, &height);
    const float scale = gui->display_scale(win());
    return {0, 0, float(width) / scale, float(height) / scale};
}

bool Shell::relative_mouse() const { return SDL_GetWindowRelativeMouseMode(win()); }
void Shell::set_relative_mouse(bool on) const { SDL_SetWindowRelativeMouseMode(win(), on); }

base::Result<FrameEnd> run_frame(Shell& s) {
    if (!pump_events(s)) return FrameEnd::Quit;
    s.editor->sync_with_world(*s.world);
    release_capture_unless_kept(s);

    const Shell::Clock::time_point now = Shell::Clock::now();
    const double dt = frame_step(s.last_frame_time, now);
    // The clock moves by the whole gap although dt is capped: after a 3 second pause the World
    // advances 0.1 s and the rest is dropped, not caught up.
    s.last_frame_time = now;
    ++s.frame;

    run_automation(s);
    LayoutView layout_world(*s.world);
    s.layout->update(s.frame, *s.editor, layout_world);
    if (s.frame == kPanelFrame) open_panel_from_environment(*s.world);

    const bool covered = s.world->game_covered();
    if (!s.editor->shown && !s.world->any_panel_open() && !s.menu.open && !covered)
        right_stick_turn(s.world->camera, s.gamepads.right_stick(), dt);
    // The y axis is flipped, so a stick at (0.5, -1) reaches the mods as (0.5, 1); no stick gives
    // zero.
    s.world->keys.touch_stick = s.touch.stick ? glm::dvec2(s.touch.stick->vector.x, -s.touch.stick->vector.y) : glm::dvec2(0);
    s.touch.buttons = covered ? std::vector<std::string>{} : s.world->binding_names();
    set_view_values(s, s.gui->window_metrics(s.win()));

    // The flags go to the World before the mods run and come back in adopt_flags after, so scripts
    // read current values and their changes count for this frame's GUI.
    give_flags(*s.world, shell_flags(s));
    const bool updated = update_mods(s, dt);
    after_update(s, covered);
    adopt_flags(s);

    if (auto text = std::exchange(s.world->clipboard_request, std::nullopt)) SDL_SetClipboardText(text->c_str());
    // Comes after the mods have read the input, and runs in paused frames too, unlike the tick.
    s.world->end_input_frame();
    if (updated) s.world->tick(dt);

    const FrameCamera camera = frame_camera(s);
    // The initialisers follow FrameContext's field order. Most are references: the GUI's writes to
    // log_shown, keyboard_shown and fullscreen_request land in the shell directly, and `camera`
    // must outlive the context.
    FrameContext context{s.gui->window_metrics(s.win()), *s.world, *s.editor, *s.mods, s.log_shown,
                         camera.view_projection, s.rooms, s.error_panel, s.dirs, s.touch, *s.sdl, s.win(),
                         s.menu, s.keyboard_shown, s.touch_mode, s.fullscreen_request};
    app::save_text_size(s.gui->context(), s.saves, s.last_saved_zoom);
    TRY_VOID(s.gui->run_frame(s.win(), *s.gpu, [&] { sys::draw_frame_ui(context); }));
    if (s.gui->frame_dropped()) ui::components::blame_dropped_frame(*s.world);
    write_access_tree(s);

    release_capture_unless_kept(s);
    // Runs after the GUI, so a request made by F11 or by this frame's GUI takes effect at once.
    switch_fullscreen(s);
    if (s.placement) s.placement->track(s.win(), s.saves);
    if (s.editor->quit_confirmed) return FrameEnd::Quit;
    // The request is cleared before the editor is asked, so a quit it holds back doesn't raise the
    // question again each frame.
    if (std::exchange(s.menu.quit_requested, false) && s.editor->confirm_quit()) return FrameEnd::Quit;
    update_text_input(s);

    return render_frame(s, camera);
}

}  // namespace app
