#pragma once
// The GUI bound to the SDL window and the GPU device: SDL events in, one toolkit frame per
// frame, and the GPU side that draws the frame's meshes over the frame target.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_video.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "render/gpu_device.h"
#include "sys/rect.h"
#include "ui/gui/accessibility.h"
#include "ui/gui/context.h"
#include "ui/gui/draws.h"
#include "ui/gui/input.h"

namespace ui::gui {

// Native scale: the greater of the pixel ratio and SDL's display scale of the window, or of
// the pixel ratio and 1 when that scale is not a positive finite number.
float native_scale(float pixel_ratio, float display_scale);

// Thread-local values that text fields anywhere in the frame read and write.
bool keyboard_inset_changed();
// What the platform's text input is to treat the focused field as: 0 none, 1 plain text,
// 2 masked (passwords and PINs); 0 again at the start of every frame.
inline constexpr std::uint8_t kPlainTextKind = 1;
inline constexpr std::uint8_t kMaskedTextKind = 2;
void set_focused_text_kind(std::uint8_t kind);
std::uint8_t focused_text_kind();

struct GuiTexture {
    render::GpuTexture texture;
    TextureFilter sampler = TextureFilter::Linear;
};

class Gui {
public:
    static base::Result<std::unique_ptr<Gui>> create(render::GpuDevice& device, GuiStyle style);
    ~Gui();

    void handle_event(const SDL_Event& event, SDL_Window* window);
    float display_scale(SDL_Window* window) const;
    // The safe area in GUI points.
    sys::Rect window_metrics(SDL_Window* window) const;
    // Runs one toolkit frame around `body` (the frame UI) and prepares its GPU side.
    base::Status run_frame(SDL_Window* window, render::GpuDevice& device, const std::function<void()>& body);
    // Draws the prepared meshes over `target`, then releases the textures freed last frame.
    void render_pass(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target, std::uint32_t width,
                     std::uint32_t height);
    base::Result<SDL_GPUTexture*> game_view_texture(render::GpuDevice& device, std::uint64_t number,
                                                    std::uint32_t width, std::uint32_t height);

    GuiContext& context() { return *context_; }
    void set_accessibility(AccessibilityBridge bridge) { accessibility_ = std::move(bridge); }
    AccessibilityBridge* accessibility() { return accessibility_ ? &*accessibility_ : nullptr; }
    // Keeps each frame's tree as the bridge would publish it, without a screen reader (which
    // the bridge would answer with focus moves of its own); until one turns up the bridge is
    // left out.
    void keep_frame_trees();
    // The last frame's kept tree; none until one is kept.
    const std::optional<TreeUpdate>& frame_tree() const { return frame_tree_; }
    GuiInput& input() { return input_; }

    // Someone else put the system's default cursor back: the next wanted cursor is set anew.
    void forget_cursor() { current_cursor_ = CursorIcon::Default; }
    bool text_input_wanted() const { return text_input_wanted_; }
    const std::array<float, 4>& text_input_rect() const { return text_input_rect_; }
    std::uint8_t text_input_kind() const { return text_input_kind_; }
    const std::vector<GuiDraw>& draws() const { return draws_; }
    // Whether part of the last frame did not fit in memory: its meshes (then nothing of it was
    // drawn), a texture's pixels (then its change waits for the next frame) or its accessibility
    // tree (then the tree kept last frame's).
    bool frame_dropped() const { return frame_dropped_; }
    std::uint64_t vertex_capacity() const { return vertex_buffer_.size; }
    std::uint64_t index_capacity() const { return index_buffer_.size; }
    const GuiTexture* texture(TextureId id) const;

private:
    Gui() = default;
    base::Status apply_textures(render::GpuDevice& device, TextureChanges& changes);
    base::Status upload_meshes(render::GpuDevice& device, const GuiMeshes& meshes);
    void set_cursor(CursorIcon icon);

    render::GpuDevice* device_ = nullptr;
    render::GpuBuffer vertex_buffer_;
    render::GpuBuffer index_buffer_;
    std::vector<TextureId> pending_frees_;
    // Texture changes that did not fit in the staging area, for the next frame.
    std::vector<std::pair<TextureId, ImageDelta>> unstaged_;
    std::vector<GuiDraw> draws_;
    std::unordered_map<TextureId, GuiTexture, TextureIdHash> textures_;
    render::GpuPipeline pipeline_;
    render::GpuSampler linear_sampler_;
    render::GpuSampler nearest_sampler_;
    std::uint32_t screen_uniform_offset_ = 0;
    std::uint32_t screen_uniform_block_ = 0;
    float last_pixels_per_point_ = 1;
    std::optional<AccessibilityBridge> accessibility_;
    bool keep_frame_trees_ = false;
    std::optional<TreeUpdate> frame_tree_;
    GuiInput input_;
    std::vector<std::pair<CursorIcon, SDL_Cursor*>> cursors_;
    GuiClock::time_point start_time_ = GuiClock::now();
    std::unique_ptr<GuiContext> context_;
    bool text_input_wanted_ = false;
    bool frame_dropped_ = false;
    std::array<float, 4> text_input_rect_{};
    float keyboard_inset_ = 0;
    std::uint8_t text_input_kind_ = 0;
    CursorIcon current_cursor_ = CursorIcon::Default;
};

}  // namespace ui::gui
