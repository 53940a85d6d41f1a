#pragma once
// The working set of one open screen for one GUI frame, shared by styling, layout, painting
// and the inspector, and what painting and interaction report back. Every list is indexed by
// node and has one entry per node.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/snapshot.h"
#include "ui/components/layout.h"
#include "ui/components/style.h"

namespace ui::components {

class PictureTexture;

struct ScreenFrame {
    std::vector<engine::world::ComponentNode> nodes;
    std::vector<ComputedStyle> styles;
    std::vector<std::shared_ptr<const PictureTexture>> images;  // none without a picture
    std::vector<std::vector<std::size_t>> child_lists;
    std::vector<NodeContent> contents;
    std::vector<Rect> border_boxes;
    std::vector<Rect> content_boxes;
    std::vector<float> content_heights;
    std::vector<float> scroll_offsets;
    std::vector<float> opacities;
    std::uint32_t screen_id = 0;
};

struct NodeStates {
    bool hovered = false, pressed = false, focused = false;
};

struct PaintResult {
    std::vector<std::size_t> clicked;  // in the order the painter met them
    std::vector<std::pair<std::size_t, std::string>> edits;
    std::vector<std::size_t> submitted;
    std::vector<NodeStates> states;
    std::vector<float> scroll_deltas;
    uint64_t draw_bytes = 0;  // the vertices and indices its layers hold in the GUI's draw lists
};

// Whether node `index` lies below `ancestor` (not counting itself).
bool has_ancestor(const ScreenFrame& frame, std::size_t index, std::size_t ancestor);

}  // namespace ui::components
