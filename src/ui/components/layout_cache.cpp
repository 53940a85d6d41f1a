/*
 * Compares a frame's layout inputs with copies of those kept last and, on a full match, hands back
 * the boxes kept with them.
 */
#include "ui/components/layout_cache.h"

#include <algorithm>

namespace ui::components {

// Writes to the frame only after every comparison has passed, so a false result leaves it as it
// was.
bool LayoutCache::restore(ScreenFrame& f, const Rect& viewport, float pixels_per_point) const {
    if (!(viewport == viewport_) || pixels_per_point != pixels_per_point_ || f.styles != styles_ ||
        f.child_lists != child_lists_)
        return false;
    const auto same = [](const NodeContent& now, const Content& kept) {
        return now.kind == kept.kind && now.text == kept.text && now.image_width == kept.image_width &&
               now.image_height == kept.image_height;
    };
    if (!std::ranges::equal(f.contents, contents_, same)) return false;
    f.border_boxes = border_boxes_;
    f.content_boxes = content_boxes_;
    f.content_heights = content_heights_;
    return true;
}

void LayoutCache::keep(const ScreenFrame& f, const Rect& viewport, float pixels_per_point) {
    styles_ = f.styles;
    child_lists_ = f.child_lists;
    contents_.clear();
    // A content's text is a view into its frame's node list, so it is copied into a string that
    // outlives that frame.
    for (const NodeContent& c : f.contents)
        contents_.push_back({c.kind, std::string(c.text), c.image_width, c.image_height});
    viewport_ = viewport;
    pixels_per_point_ = pixels_per_point;
    border_boxes_ = f.border_boxes;
    content_boxes_ = f.content_boxes;
    content_heights_ = f.content_heights;
}

}  // namespace ui::components
