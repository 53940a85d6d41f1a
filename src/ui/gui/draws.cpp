/*
 * Flattens the toolkit's draw lists into plain vertex, index and draw arrays: each command gets
 * its own run of vertices, with colours premultiplied and its clip scaled to pixels. That clip is
 * still fractional and may reach outside the target, which scissor_for settles. The functions
 * share no state.
 */
#include "ui/gui/draws.h"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ui::gui {

// Vertices are copied out as raw bytes of this length, so a differing struct size would cut them
// short or read past them.
static_assert(sizeof(ImDrawVert) == kGuiVertexBytes && sizeof(ImDrawIdx) == 4);

GuiMeshes prepare_meshes(const ImDrawData& data, float p) {
    GuiMeshes out;
    for (const ImDrawList* list : data.CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            // Each command becomes a mesh of its own vertices, so offsets stay within one draw.
            const auto vertex_base = static_cast<std::uint32_t>(out.vertices.size() / kGuiVertexBytes);
            const auto first_index = static_cast<std::uint32_t>(out.indices.size());
            std::uint32_t lowest = UINT32_MAX, highest = 0;
            for (std::uint32_t i = 0; i < cmd.ElemCount; ++i) {
                const std::uint32_t index = list->IdxBuffer[int(cmd.IdxOffset + i)] + cmd.VtxOffset;
                lowest = std::min(lowest, index);
                highest = std::max(highest, index);
            }
            // Rebased on the lowest vertex used: a command touching 40 to 47 stores 0 to 7, and
            // vertex_base finds them in the shared array.
            for (std::uint32_t i = 0; i < cmd.ElemCount; ++i)
                out.indices.push_back(list->IdxBuffer[int(cmd.IdxOffset + i)] + cmd.VtxOffset - lowest);
            for (std::uint32_t v = lowest; v <= highest; ++v) {
                ImDrawVert vertex = list->VtxBuffer[int(v)];
                const std::uint32_t a = vertex.col >> IM_COL32_A_SHIFT & 0xFF;
                // Adding 127 rounds to nearest: 201 at alpha 128 gives 101, where plain division
                // would give 100.
                auto channel = [&](int shift) { return ((vertex.col >> shift & 0xFF) * a + 127) / 255 << shift; };
                vertex.col = channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) |
                             (a << IM_COL32_A_SHIFT);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&vertex);
                out.vertices.insert(out.vertices.end(), bytes, bytes + kGuiVertexBytes);
            }
            const ImVec2 origin = data.DisplayPos;
            out.draws.push_back(GuiDraw{TextureId::from_imgui(cmd.GetTexID()),
                                        {(cmd.ClipRect.x - origin.x) * p, (cmd.ClipRect.y - origin.y) * p,
                                         (cmd.ClipRect.z - origin.x) * p, (cmd.ClipRect.w - origin.y) * p},
                                        first_index, cmd.ElemCount, vertex_base});
        }
    }
    return out;
}

// Zero bytes still yield 1024, and 1025 yields 2048.
std::uint64_t gui_buffer_capacity(std::uint64_t bytes) { return std::max<std::uint64_t>(1024, std::bit_ceil(bytes)); }

std::optional<ScissorRect> scissor_for(const std::array<float, 4>& clip, std::uint32_t w, std::uint32_t h) {
    auto fit = [](float value, std::uint32_t limit) {
        const float rounded = std::round(value);  // halves away from zero
        // Written negated so that NaN also becomes 0; converting it or a negative to unsigned
        // would be undefined.
        if (!(rounded > 0)) return std::uint32_t{0};
        return static_cast<std::uint32_t>(std::min<float>(rounded, float(limit)));
    };
    const std::uint32_t x0 = fit(clip[0], w), y0 = fit(clip[1], h), x1 = fit(clip[2], w), y1 = fit(clip[3], h);
    // A clip of 900 to 950 in a target 800 wide collapses to 800 on both edges and ends here;
    // reversed edges do too, so the subtractions below cannot wrap.
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    return ScissorRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ui::gui
