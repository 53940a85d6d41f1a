#pragma once
// Everything the run loop owns, in the order it is created; members are destroyed in reverse,
// which is the shutdown order (the event pump first, SDL itself last).
#include <SDL3/SDL_video.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data_dirs.h"
#include "app/error_panel.h"
#include "app/frame.h"
#include "app/frame_commands.h"
#include "app/gamepads.h"
#include "app/sdl_handles.h"
#include "base/result.h"
#include "editor/editor.h"
#include "engine/audio/mixer.h"
#include "engine/core/touch.h"
#include "engine/world/world.h"
#include "render/gpu_device.h"
#include "render/scene_renderer.h"
#include "scripting/mods.h"
#include "scripting/rooms.h"
#include "sys/window_state.h"
#include "ui/gui/gui.h"
#include "ui/gui/panel_layout.h"

namespace app {

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

struct AudioOutputHandle {
    engine::audio::AudioOutput output;
    AudioOutputHandle() = default;
    AudioOutputHandle(const AudioOutputHandle&) = delete;
    AudioOutputHandle& operator=(const AudioOutputHandle&) = delete;
    ~AudioOutputHandle() { engine::audio::close_device(output); }
};

// The camera of one frame.
struct FrameCamera {
    glm::mat4 view_projection{1};
    glm::vec3 eye{0};
    glm::vec3 target{0};
};

struct Shell {
    using Clock = std::chrono::steady_clock;

    DataDirs dirs;
    std::optional<std::string> screenshot_target;
    bool touch_mode = false;
    std::unique_ptr<SdlContext> sdl;
    std::optional<SdlSubsystem> video;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::optional<sys::WindowPlacement> placement;
    bool fullscreen_request = false;
    std::optional<SdlSubsystem> audio_system;
    AudioOutputHandle audio;
    engine::core::touch::TouchControls touch;
    std::vector<engine::core::touch::TouchOutput> touch_outputs;
    std::optional<SdlSubsystem> gamepad_system;
    GamepadState gamepads;
    std::optional<render::GpuDevice> gpu;
    std::optional<render::SceneRenderer> scene;
    std::unique_ptr<ui::gui::Gui> gui;
    app::ErrorPanelState error_panel;
    std::unique_ptr<engine::world::World> world;
    std::unique_ptr<editor::Editor> editor;
    std::optional<scripting::ModRunner> mods;
    std::filesystem::path saves;
    float last_saved_zoom = 1;
    scripting::RoomsManager rooms;
    std::optional<ui::gui::PanelLayout> layout;
    std::optional<SdlSubsystem> events;

    AppMenuState menu;
    bool log_shown = false;
    bool keyboard_shown = false;

    // Loop state.
    Clock::time_point last_frame_time;
    uint64_t frame = 0;
    uint32_t view_width = 0, view_height = 0;  // the last game view in pixels, for the aspect
    bool game_drag = false;
    bool text_input_active = false;
    uint8_t text_input_kind = 0;
    std::optional<std::filesystem::path> pending_screenshot;
    std::optional<std::filesystem::path> access_tree_file;  // MORVIC_ACCESS_TREE, for window tests

    SDL_Window* win() const { return window.get(); }
    // The editor is shown, a built-in panel is open or the app menu is open.
    bool ui_mode() const;
    // The game view in GUI points: the editor's area, or the whole window.
    sys::Rect game_view() const;
    // Pixels per GUI point for the window as it is now.
    float pixels_per_point() const;
    bool relative_mouse() const;
    void set_relative_mouse(bool on) const;
};

// Start-up: every value in order; an error releases what was made.
base::Result<std::unique_ptr<Shell>> start_shell(DataDirs dirs);

// Polls and routes every queued event; false when a confirmed quit ends the loop.
bool pump_events(Shell& shell);

base::Result<FrameEnd> run_frame(Shell& shell);

// The rendering half of a frame; Quit after an unattended screenshot.
base::Result<FrameEnd> render_frame(Shell& shell, const FrameCamera& camera);

// Ends every touch (focus loss, covering screens, pointer owner changes).
void cancel_touches(Shell& shell);

}  // namespace app
