// Start-up of the run loop: every long-lived value in a fixed order.
#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>

#include "app/app_icon.h"
#include "app/automation.h"
#include "app/camera_control.h"
#include "app/shell.h"
#include "app/slots.h"
#include "app/text_size.h"
#include "sys/log.h"
#include "sys/process.h"
#include "sys/termination.h"
#include "ui/components/gui_theme.h"

namespace app {
namespace {

// Has to run before start_sdl(): SDL reads the signal handler hint while it initialises, so
// setting it later would leave SDL's handlers installed.
void set_hints(bool touch_mode) {
    // A finger makes no extra mouse events, so one tap is not handled twice. Touch mode works the
    // other way round and lets a mouse stand in for a finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, touch_mode ? "1" : "0");
    SDL_SetHint(SDL_HINT_IOS_HIDE_HOME_INDICATOR, "2");
    // The Android back button then arrives as a key event instead of leaving the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // SDL's handlers would turn SIGTERM into a quit event that a busy main thread never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// A placement wins over `size` and also gives the position; without one the window is centred. The
// caller owns the returned window.
base::Result<SDL_Window*> create_window(WindowSize size, const std::optional<sys::SavedPlacement>& placement) {
    const int64_t width = placement ? placement->place.width : size.width;
    const int64_t height = placement ? placement->place.height : size.height;
    // SDL keeps window sizes in an int and would wrap a larger one instead of refusing it.
    if (width > INT32_MAX || height > INT32_MAX)
        return base::fail(fmt::format("creating the window: a window of {}x{} is too large", width, height));
    // The properties are needed only for the creating call, so they are destroyed before the
    // result is checked and neither path leaks them.
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, "Morvic");
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, width);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, height);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, placement ? placement->place.x : SDL_WINDOWPOS_CENTERED);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, placement ? placement->place.y : SDL_WINDOWPOS_CENTERED);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    SDL_Window* window = SDL_CreateWindowWithProperties(props);
    SDL_DestroyProperties(props);
    if (!window) return render::sdl_failure("creating the window");
    return window;
}

}  // namespace

// A failing TRY returns at once, and the unique_ptr then destroys the partly filled Shell with
// whatever was already stored in it.
base::Result<std::unique_ptr<Shell>> start_shell(DataDirs dirs) {
    auto shell = std::make_unique<Shell>();
    Shell& s = *shell;
    s.dirs = std::move(dirs);

    s.screenshot_target = sys::environment_variable("MORVIC_SCREENSHOT");
    // Only the variable's presence counts: MORVIC_TOUCH=0 turns touch mode on as well.
    s.touch_mode = std::getenv("MORVIC_TOUCH") != nullptr;
    set_hints(s.touch_mode);

    TRY_VOID(start_sdl());
    s.sdl = std::make_unique<SdlContext>();
    // Replaces the signal handling that set_hints() switched off: a termination request becomes an
    // ordinary quit event.
    TRY_VOID(sys::watch_termination([] {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }));
    s.video.emplace(TRY(SdlSubsystem::init(SDL_INIT_VIDEO)));

    const std::optional<std::string> window_variable = sys::environment_variable("MORVIC_WINDOW");
    // A value that cannot be parsed falls back to the default WindowSize instead of failing the
    // start.
    const WindowSize size = window_variable ? parse_window_size(*window_variable).value_or(WindowSize{}) : WindowSize{};
    // A screenshot run or a size given from outside neither restores the user's saved placement
    // nor sets up `s.placement`.
    const bool track_placement = !s.screenshot_target && std::getenv("MORVIC_WINDOW") == nullptr;
    std::optional<sys::SavedPlacement> placement;
    // Fitted to the displays present now, which can differ from those of the last run.
    if (track_placement)
        if (auto saved = sys::WindowPlacement::load(s.dirs.saves))
            placement = sys::WindowPlacement::fit_to_displays(*saved, sys::WindowPlacement::usable_display_bounds());

    s.window.reset(TRY(create_window(size, placement)));
    // The window is created at its plain size first, so leaving the maximized or fullscreen state
    // has a normal size to return to.
    if (placement) {
        if (placement->maximized) SDL_MaximizeWindow(s.win());
        if (placement->fullscreen) SDL_SetWindowFullscreen(s.win(), true);
    }
    if (track_placement) s.placement.emplace(placement, sys::WindowPlacement::Clock::now());
    set_window_icon(s.win());

    s.audio_system.emplace(TRY(SdlSubsystem::init(SDL_INIT_AUDIO)));
    // Not wrapped in TRY, so opening the device has no error path here, while a failing audio
    // subsystem does end the start.
    s.audio.output = engine::audio::open_device();
    s.gamepad_system.emplace(TRY(SdlSubsystem::init(SDL_INIT_GAMEPAD)));

    // Needs the window. The device is stored in the Shell before the renderer and the GUI are
    // created from it, so they are handed the lasting object and not a local.
    s.gpu.emplace(TRY(render::GpuDevice::create(s.win())));
    sys::log_info(fmt::format("GPU: {} ({} shaders)", s.gpu->driver_name(), render::backend_name(s.gpu->backend())));
    s.scene.emplace(TRY(render::SceneRenderer::create(*s.gpu)));
    s.gui = TRY(ui::gui::Gui::create(*s.gpu, ui::components::gui_theme()));
    // No screen-reader adapter is attached on this platform; the bridge still keeps the tree.
    s.gui->set_accessibility(ui::gui::AccessibilityBridge{});
    if (auto file = sys::environment_variable("MORVIC_ACCESS_TREE")) {
        s.access_tree_file = *file;
        s.gui->keep_frame_trees();
    }
    // Done before the mods start below, because their panels draw through these slots.
    fill_slots();

    s.world = std::make_unique<engine::world::World>();
    s.world->folders.mods = s.dirs.mods;
    s.world->mixer = s.audio.output.mixer;
    s.world->folders.saves = s.dirs.saves;
    s.world->folders.builtin = s.dirs.builtin;

    s.editor = std::make_unique<editor::Editor>(s.dirs.mods);
    s.editor->refresh_cloud_paths(*s.world);
    s.mods.emplace(TRY(scripting::ModRunner::create(s.dirs.mods, s.dirs.builtin)));
    s.saves = s.world->folders.saves;
    s.mods->start_default_experience(*s.world, s.saves);

    app::load_text_size(s.gui->context(), s.saves);
    // Read after the saved factor was applied, so save_text_size() sees no difference and leaves
    // the file alone until the zoom changes.
    s.last_saved_zoom = s.gui->context().zoom_factor();
    s.layout.emplace(s.saves);
    if (std::getenv("MORVIC_EDITOR") != nullptr) s.editor->shown = true;

    // The lower bound keeps the divisions below away from zero. At a scale of 2, a window of
    // 1600x1200 pixels gives a screen size of 800x600 points.
    const float scale = std::max(s.pixels_per_point(), 0.5f);
    s.world->dpi_scale = scale;
    int pixel_width = 0, pixel_height = 0;
    SDL_GetWindowSizeInPixels(s.win(), &pixel_width, &pixel_height);
    // A window without a pixel area leaves the World's initial screen size in place.
    if (pixel_width > 0 && pixel_height > 0)
        s.world->screen_size = {double(pixel_width) / scale, double(pixel_height) / scale};

    s.events.emplace(TRY(SdlSubsystem::init(SDL_INIT_EVENTS)));
    // Taken last, so an interval measured from it leaves out the time spent on start-up.
    s.last_frame_time = Shell::Clock::now();
    return shell;
}

}  // namespace app
