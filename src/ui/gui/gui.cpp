/*
 * Turns queued SDL events into one toolkit frame and draws that frame's meshes over a GPU target.
 * The frame step feeds input to the context, runs the caller's UI body, then stages the texture
 * changes and the vertex and index data that come out. The render pass replays the stored draw
 * list against the texture table, and afterwards releases the textures the frame freed. It
 * therefore has to follow each frame step, because the next one overwrites both the draw list and
 * the list of frees. Sizes pass through three units: window coordinates, pixels and GUI points.
 */
#include "ui/gui/gui.h"

#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "render/shader.h"

namespace ui::gui {
namespace {

// Maps GUI points with the origin at the top left to clip space. With u_screen at 800 by 600, (0,
// 0) becomes (-1, 1) and (800, 600) becomes (1, -1).
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// The pipeline blends this output as premultiplied, so vertex colours and texels both have to
// carry premultiplied alpha; their product then does too.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 frag;
void main() {
    frag = v_color * texture(u_texture, v_uv);
}
)";

thread_local bool t_inset_changed = false;
// Cleared by run_frame before the body and read back after it, so a text field must set it in the
// frame's body and on the same thread.
thread_local std::uint8_t t_focused_text_kind = 0;

struct WindowSize {
    int width = 0, height = 0, pixel_width = 0, pixel_height = 0;
};

WindowSize window_size(SDL_Window* window) {
    WindowSize size;
    SDL_GetWindowSize(window, &size.width, &size.height);
    SDL_GetWindowSizeInPixels(window, &size.pixel_width, &size.pixel_height);
    return size;
}

// Pixels per window coordinate, taken from the widths: 2560 pixels over 1280 units give 2. A zero
// width counts as 1 to avoid dividing by zero.
float pixel_ratio(const WindowSize& size) {
    return float(size.pixel_width) / float(size.width == 0 ? 1 : size.width);
}

// Default has to stay first: set_cursor falls back to the first cursor that was created when an
// icon has none of its own.
constexpr std::pair<CursorIcon, SDL_SystemCursor> kCursorTable[] = {
    {CursorIcon::Default, SDL_SYSTEM_CURSOR_DEFAULT},
    {CursorIcon::Text, SDL_SYSTEM_CURSOR_TEXT},
    {CursorIcon::PointingHand, SDL_SYSTEM_CURSOR_POINTER},
    {CursorIcon::ResizeHorizontal, SDL_SYSTEM_CURSOR_EW_RESIZE},
    {CursorIcon::ResizeColumn, SDL_SYSTEM_CURSOR_EW_RESIZE},
    {CursorIcon::ResizeVertical, SDL_SYSTEM_CURSOR_NS_RESIZE},
    {CursorIcon::ResizeRow, SDL_SYSTEM_CURSOR_NS_RESIZE},
    {CursorIcon::Grab, SDL_SYSTEM_CURSOR_POINTER},
    {CursorIcon::Grabbing, SDL_SYSTEM_CURSOR_MOVE},
    {CursorIcon::NotAllowed, SDL_SYSTEM_CURSOR_NOT_ALLOWED},
};

}  // namespace

// A ratio of 2 with a display scale of 1.5 gives 2. A ratio of 1 with a display scale of 0, which
// SDL returns on failure, gives 1.
float native_scale(float ratio, float display_scale) {
    const bool usable = std::isfinite(display_scale) && display_scale > 0;
    return std::max(ratio, usable ? display_scale : 1.0f);
}

bool keyboard_inset_changed() { return t_inset_changed; }
void set_focused_text_kind(std::uint8_t kind) { t_focused_text_kind = kind; }
std::uint8_t focused_text_kind() { return t_focused_text_kind; }

// device_ is set before the first step that can fail, because an early return destroys the
// half-built Gui and its destructor uses that pointer.
base::Result<std::unique_ptr<Gui>> Gui::create(render::GpuDevice& device, GuiStyle style) {
    std::unique_ptr<Gui> gui(new Gui());
    gui->device_ = &device;
    gui->context_ = std::make_unique<GuiContext>(std::move(style));
    for (const auto& [icon, system] : kCursorTable)
        if (SDL_Cursor* cursor = SDL_CreateSystemCursor(system)) gui->cursors_.emplace_back(icon, cursor);
    gui->start_time_ = GuiClock::now();

    const render::shader::CompiledShader program =
        TRY(render::shader::compile_program(kVertexShader, kFragmentShader, device.backend()));
    // render_pass writes the screen size at this offset in the uniform block, so it comes from the
    // compiled program; it stays 0 if the name is not found.
    if (auto it = program.vertex.uniforms.find("u_screen"); it != program.vertex.uniforms.end())
        gui->screen_uniform_offset_ = it->second.offset;
    gui->screen_uniform_block_ = program.vertex.block_size;
    render::GpuShader vertex = TRY(device.create_shader(program.vertex, true));
    render::GpuShader fragment = TRY(device.create_shader(program.fragment, false));
    // The description only points at the two shaders, so they must live until create_pipeline has
    // returned.
    render::PipelineDesc desc;
    desc.color_format = device.swapchain_format();
    desc.vertex_shader = &vertex;
    desc.fragment_shader = &fragment;
    desc.vertex_buffers = {{kGuiVertexBytes, false}};
    // Position at byte 0, texture coordinates at 8 and a four-byte colour at 16 make 20 bytes.
    // Locations and offsets must match the vertex shader's inputs and the layout prepare_meshes
    // writes.
    desc.vertex_attributes = {{0, 0, render::VertexElement::Float2, 0},
                              {1, 0, render::VertexElement::Float2, 8},
                              {2, 0, render::VertexElement::UByte4Norm, 16}};
    desc.blend = render::BlendMode::Premultiplied;
    gui->pipeline_ = TRY(device.create_pipeline(desc));
    gui->linear_sampler_ = TRY(device.create_sampler(false, false, false));
    gui->nearest_sampler_ = TRY(device.create_sampler(true, false, false));
    return gui;
}

// Uses the device pointer kept by create, so the device must outlive the Gui.
Gui::~Gui() {
    // Uploads staged for objects dropped before the next flush must not reach the GPU.
    for (const auto& [id, texture] : textures_) device_->discard_uploads(texture.texture.handle());
    device_->discard_uploads(vertex_buffer_.handle());
    device_->discard_uploads(index_buffer_.handle());
    for (auto& [icon, cursor] : cursors_) SDL_DestroyCursor(cursor);
}

// Window coordinates per GUI point, zoom included. With a pixel ratio of 2, a display scale of 2
// and a zoom of 1.5, a point is 3 pixels, so the result is 3 / 2 = 1.5.
float Gui::display_scale(SDL_Window* window) const {
    const WindowSize size = window_size(window);
    const float r = pixel_ratio(size);
    const float p = native_scale(r, SDL_GetWindowDisplayScale(window)) * context_->zoom_factor();
    // A window without pixels has a ratio of 0; the lower bound keeps the division finite.
    return p / std::max(r, 0.001f);
}

sys::Rect Gui::window_metrics(SDL_Window* window) const {
    const WindowSize size = window_size(window);
    const float s = display_scale(window);
    const float p = native_scale(pixel_ratio(size), SDL_GetWindowDisplayScale(window)) * context_->zoom_factor();
    SDL_Rect area{};
    // Falls back to the whole window when SDL reports no safe area or an empty one.
    if (!SDL_GetWindowSafeArea(window, &area) || area.w < 1 || area.h < 1) area = {0, 0, size.width, size.height};
    const float left = float(area.x) / s, top = float(area.y) / s;
    const float right = left + float(area.w) / s;
    float bottom = top + float(area.h) / s;
    // The inset is in pixels, so it is taken off the pixel height before dividing by pixels per
    // point.
    const float keyboard_top = (float(size.pixel_height) - keyboard_inset_) / p;
    if (keyboard_top < bottom) bottom = keyboard_top;  // a NaN on either side keeps the other
    // Keeps the height from going negative when the keyboard's top lies above the safe area's.
    if (bottom < top) bottom = top;
    return {left, top, right, bottom};
}

// The clipboard is passed as a callback, so it is read only if the input code asks for it. SDL's
// string is copied and then freed with SDL_free, as SDL requires.
void Gui::handle_event(const SDL_Event& event, SDL_Window* window) {
    input_.handle_event(event, display_scale(window), [] () -> std::optional<std::string> {
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* text = SDL_GetClipboardText();
        if (!text) return std::nullopt;
        std::string copy(text);
        SDL_free(text);
        return copy;
    });
}

// Calls SDL only when the icon changes. forget_cursor resets the remembered icon so that the next
// different one gets through.
void Gui::set_cursor(CursorIcon icon) {
    if (icon == current_cursor_) return;
    current_cursor_ = icon;
    if (cursors_.empty()) return;
    auto it = std::ranges::find_if(cursors_, [&](const auto& entry) { return entry.first == icon; });
    SDL_SetCursor(it != cursors_.end() ? it->second : cursors_.front().second);
}

// run_frame can only keep a tree that the context puts out, so that output is switched on here as
// well.
void Gui::keep_frame_trees() {
    keep_frame_trees_ = true;
    context_->set_accessibility_output(true);
}

base::Status Gui::run_frame(SDL_Window* window, render::GpuDevice& device, const std::function<void()>& body) {
    const GuiClock::time_point now = GuiClock::now();
    // Key repeats and screen reader requests must enter the queue before take_queue hands it to
    // the context below.
    input_.tick_repeat(now);
    if (accessibility_) push_accessibility_update(*accessibility_, *context_, input_.queue());

    const WindowSize size = window_size(window);
    // n leaves out the user's zoom and p includes it. The context gets n, while the screen size in
    // points is worked out with p.
    const float n = native_scale(pixel_ratio(size), SDL_GetWindowDisplayScale(window));
    const float p = n * context_->zoom_factor();

    const float inset = 0;  // no on-screen keyboard reports a height on the desktop
    // Compared before the new value is stored, otherwise no change would ever show.
    t_inset_changed = inset != keyboard_inset_;
    keyboard_inset_ = inset;
    t_focused_text_kind = 0;

    GuiFrameInput frame;
    frame.screen_width = float(size.pixel_width) / p;
    frame.screen_height = (float(size.pixel_height) - inset) / p;
    frame.native_pixels_per_point = n;
    frame.time = std::chrono::duration<double>(now - start_time_).count();
    frame.events = input_.take_queue();
    GuiFrameOutput out = context_->run(std::move(frame), body);

    // Has to run before the bridge update below, which moves the tree out of the output.
    if (keep_frame_trees_ && out.accessibility)
        frame_tree_ = published_view(*out.accessibility, context_->layers_by_modal());
    const bool bridge_reads = accessibility_ && (!keep_frame_trees_ || accessibility_->screen_reader_seen());
    if (bridge_reads && out.accessibility)
        update_accessibility(*accessibility_, *context_, std::move(*std::exchange(out.accessibility, std::nullopt)));
    text_input_wanted_ = out.wants_text_input;
    text_input_rect_ = out.text_input_rect;
    text_input_kind_ = t_focused_text_kind;
    // Each call replaces the clipboard's content, so the last copied text is the one that stays.
    for (const std::string& text : out.copied_texts) SDL_SetClipboardText(text.c_str());
    set_cursor(out.cursor);

    // A frame whose meshes do not fit in memory is not drawn; the caller learns it was dropped.
    GuiMeshes meshes;
    // Starts from the context's own report; the steps below only ever turn it on.
    frame_dropped_ = out.unfit;
    try {
        meshes = prepare_meshes(*out.meshes, out.pixels_per_point);
    } catch (const std::bad_alloc&) {
        // Empty meshes leave upload_meshes with no draws, so nothing is drawn, yet the texture
        // changes are still applied for later frames.
        meshes = {};
        frame_dropped_ = true;
    }
    TRY_VOID(apply_textures(device, out.textures));
    TRY_VOID(upload_meshes(device, meshes));
    last_pixels_per_point_ = out.pixels_per_point;
    // Held until render_pass has recorded this frame's draws, which may still use these textures.
    pending_frees_ = std::move(out.textures.freed);
    return {};
}

// A change whose pixels do not fit in the staging area drops the frame; it and the changes after
// it are applied first in the next frame.
base::Status Gui::apply_textures(render::GpuDevice& device, TextureChanges& changes) {
    auto& set = changes.set;
    // Older changes go first, so a whole image exists before later partial updates to it and newer
    // pixels win.
    set.insert(set.begin(), std::make_move_iterator(unstaged_.begin()), std::make_move_iterator(unstaged_.end()));
    unstaged_.clear();
    for (auto change = set.begin(); change != set.end(); ++change) {
        auto& [id, image] = *change;
        const render::PixelRect rect{0, 0, std::uint32_t(image.width), std::uint32_t(image.height)};
        base::Status staged;
        // With a position the pixels patch an existing texture, and the patch is skipped if that
        // texture is gone. Without one the image replaces the whole texture.
        if (image.pos) {
            auto it = textures_.find(id);
            if (it == textures_.end()) continue;
            const render::PixelRect at{std::uint32_t((*image.pos)[0]), std::uint32_t((*image.pos)[1]), rect.width,
                                       rect.height};
            staged = device.queue_texture_upload(it->second.texture, at, image.rgba, false);
        } else {
            render::GpuTexture texture = TRY(device.create_texture(rect.width, rect.height, render::TextureFormat{},
                                                                   render::kUsageSampler, false, false));
            staged = device.queue_texture_upload(texture, rect, image.rgba, false);
            if (staged) {
                // The old texture stays in use until the new pixels are staged. Its pending
                // uploads are dropped before the assignment below lets go of its handle.
                if (auto it = textures_.find(id); it != textures_.end()) device.discard_uploads(it->second.texture.handle());
                textures_.insert_or_assign(id, GuiTexture{std::move(texture), image.filter});
            }
        }
        if (!staged) {
            // If the third of five changes fails, the third to fifth are kept in order. The call
            // still succeeds, and only the dropped flag tells the caller.
            unstaged_.assign(std::make_move_iterator(change), std::make_move_iterator(set.end()));
            frame_dropped_ = true;
            return {};
        }
    }
    return {};
}

base::Status Gui::upload_meshes(render::GpuDevice& device, const GuiMeshes& meshes) {
    draws_ = meshes.draws;
    if (draws_.empty()) return {};
    // Replaces a buffer only when it is missing or too small, after dropping uploads staged for
    // the old one. gui_buffer_capacity picks the new size.
    auto ensure = [&](render::GpuBuffer& buffer, render::BufferUsage usage, std::uint64_t bytes) -> base::Status {
        if (buffer && buffer.size >= bytes) return {};
        device.discard_uploads(buffer.handle());
        buffer = TRY(device.create_buffer(usage, gui_buffer_capacity(bytes)));
        return {};
    };
    const auto index_bytes = std::span(reinterpret_cast<const std::uint8_t*>(meshes.indices.data()),
                                       meshes.indices.size() * sizeof(std::uint32_t));
    TRY_VOID(ensure(vertex_buffer_, render::BufferUsage::Vertex, meshes.vertices.size()));
    TRY_VOID(ensure(index_buffer_, render::BufferUsage::Index, index_bytes.size()));
    // Cycling lets SDL hand the rewritten buffers fresh storage instead of waiting for the GPU.
    // When the staging copy does not fit in memory nothing is drawn this frame.
    if (!device.queue_buffer_upload(vertex_buffer_, meshes.vertices, true) ||
        !device.queue_buffer_upload(index_buffer_, index_bytes, true)) {
        // The vertex copy may already be staged when the index copy fails, so it is withdrawn and
        // the draw list emptied.
        device.discard_uploads(vertex_buffer_.handle());
        draws_.clear();
        frame_dropped_ = true;
    }
    return {};
}

void Gui::render_pass(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target, std::uint32_t w,
                      std::uint32_t h) {
    if (vertex_buffer_ && index_buffer_ && !draws_.empty()) {
        SDL_GPUColorTargetInfo color{};
        color.texture = target;
        // Loading keeps what is already in the target, so the GUI lands on top of it.
        color.load_op = SDL_GPU_LOADOP_LOAD;
        color.store_op = SDL_GPU_STOREOP_STORE;
        // A pass that cannot begin only costs the GUI this frame.
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, &color, 1, nullptr)) {
            const SDL_GPUViewport viewport{0, 0, float(w), float(h), 0, 1};
            SDL_SetGPUViewport(pass, &viewport);
            SDL_BindGPUGraphicsPipeline(pass, pipeline_.handle());
            // At least 8 bytes, enough for the two floats at offset 0 even if the reported block
            // is smaller.
            std::vector<std::uint8_t> block(std::max<std::uint32_t>(screen_uniform_block_, 8));
            // Divided by the scale the meshes were prepared with, so the shader's screen size is
            // in the same points as the vertices.
            const float screen[2] = {float(w) / last_pixels_per_point_, float(h) / last_pixels_per_point_};
            std::memcpy(block.data() + screen_uniform_offset_, screen, sizeof screen);
            SDL_PushGPUVertexUniformData(command_buffer, 0, block.data(), std::uint32_t(block.size()));
            const SDL_GPUBufferBinding vertices{vertex_buffer_.handle(), 0};
            SDL_BindGPUVertexBuffers(pass, 0, &vertices, 1);
            const SDL_GPUBufferBinding indices{index_buffer_.handle(), 0};
            SDL_BindGPUIndexBuffer(pass, &indices, SDL_GPU_INDEXELEMENTSIZE_32BIT);
            for (const GuiDraw& draw : draws_) {
                auto it = textures_.find(draw.texture);
                if (it == textures_.end()) continue;
                // No scissor means there is nothing to draw for this clip on the target, so the
                // draw is skipped.
                const std::optional<ScissorRect> scissor = scissor_for(draw.clip, w, h);
                if (!scissor) continue;
                const render::GpuSampler& sampler =
                    it->second.sampler == TextureFilter::Nearest ? nearest_sampler_ : linear_sampler_;
                const SDL_GPUTextureSamplerBinding binding{it->second.texture.handle(), sampler.handle()};
                SDL_BindGPUFragmentSamplers(pass, 0, &binding, 1);
                const SDL_Rect rect{int(scissor->x), int(scissor->y), int(scissor->width), int(scissor->height)};
                SDL_SetGPUScissor(pass, &rect);
                if (draw.index_count != 0)
                    SDL_DrawGPUIndexedPrimitives(pass, draw.index_count, 1, draw.first_index, int(draw.vertex_offset), 0);
            }
            SDL_EndGPURenderPass(pass);
        }
    }
    // Runs even when nothing was drawn. Waiting changes for a freed id go too, or the next frame
    // would apply them to a texture already released.
    for (const TextureId& id : std::exchange(pending_frees_, {})) {
        textures_.erase(id);
        std::erase_if(unstaged_, [&](const auto& change) { return change.first == id; });
    }
}

// Returns the texture for this number, reusing it while the size matches and replacing it
// otherwise. The table keeps ownership, so a handle from an earlier call must not be used after a
// resize. Zero sizes become 1.
base::Result<SDL_GPUTexture*> Gui::game_view_texture(render::GpuDevice& device, std::uint64_t number,
                                                     std::uint32_t width, std::uint32_t height) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    const TextureId id = TextureId::user(number);
    if (auto it = textures_.find(id);
        it != textures_.end() && it->second.texture.width == width && it->second.texture.height == height)
        return it->second.texture.handle();
    render::GpuTexture texture = TRY(device.create_texture(width, height, device.swapchain_format(),
                                                           render::kUsageSampler | render::kUsageColorTarget, false, false));
    // Read before the texture is moved into the table.
    SDL_GPUTexture* handle = texture.handle();
    textures_.insert_or_assign(id, GuiTexture{std::move(texture), TextureFilter::Linear});
    return handle;
}

// Null for an unknown id. The pointer leads into the table, so it is good only until that entry is
// erased.
const GuiTexture* Gui::texture(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

}  // namespace ui::gui
