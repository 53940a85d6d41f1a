#pragma once
// A rectangle on the screen by its corners, in GUI points with y downwards: (min_x, min_y) is
// the top-left corner and (max_x, max_y) the bottom-right one. The touch controls, the World's
// host areas, the GUI, the components, the mod panels, the editor and the shell all pass areas
// in this one form, so an area handed from one to another needs no conversion.
#include <limits>

namespace sys {

struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    // The rectangle of something never placed (a layout node, say): nothing is inside it.
    static Rect empty() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {inf, inf, -inf, -inf};
    }
    bool is_empty() const { return !(min_x <= max_x && min_y <= max_y); }
    float width() const { return max_x - min_x; }
    float height() const { return max_y - min_y; }
    // Edges included.
    bool contains(float x, float y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
    bool operator==(const Rect&) const = default;
};

}  // namespace sys
