#pragma once
// The toolkit's tessellated meshes prepared for the GUI pass: one draw per mesh over shared
// vertex and index arrays, clip rectangles in pixels.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/gui/textures.h"

struct ImDrawData;

namespace ui::gui {

struct GuiDraw {
    TextureId texture;
    std::array<float, 4> clip;  // min x, min y, max x, max y in pixels
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t vertex_offset = 0;
};

struct GuiMeshes {
    std::vector<GuiDraw> draws;
    std::vector<std::uint8_t> vertices;  // 20 bytes each: position, uv, premultiplied colour
    std::vector<std::uint32_t> indices;
};

inline constexpr std::uint32_t kGuiVertexBytes = 20;

// Gathers every non-empty mesh in paint order; colours become premultiplied.
GuiMeshes prepare_meshes(const ImDrawData& data, float pixels_per_point);

// The capacity a GUI buffer grows to: the next power of two that holds `bytes`, at least 1024.
std::uint64_t gui_buffer_capacity(std::uint64_t bytes);

struct ScissorRect {
    std::uint32_t x, y, width, height;
    bool operator==(const ScissorRect&) const = default;
};

// The clip rectangle rounded to whole pixels inside a target of w x h; nothing when empty.
std::optional<ScissorRect> scissor_for(const std::array<float, 4>& clip, std::uint32_t w, std::uint32_t h);

}  // namespace ui::gui
