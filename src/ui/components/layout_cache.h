#pragma once
// The boxes of a screen's nodes from one GUI frame to the next. Layout follows from the
// nodes' styles, the tree's shape, what each node holds (its text or its picture's size), the
// viewport and the fonts' pixel density; when all of these are those of the frame laid out
// last, its boxes are taken as they were. Most frames change none of them, and layout is
// what such a frame would otherwise spend most on.
#include <cstddef>
#include <string>
#include <vector>

#include "ui/components/layout.h"
#include "ui/components/screen_frame.h"

namespace ui::components {

class LayoutCache {
public:
    // Copies the kept boxes and content heights into `frame` when its styles, child lists
    // and contents are the kept ones; says whether it did.
    bool restore(ScreenFrame& frame, const Rect& viewport, float pixels_per_point) const;
    // Keeps what `frame`, just laid out, was laid out from and the boxes it got.
    void keep(const ScreenFrame& frame, const Rect& viewport, float pixels_per_point);

private:
    struct Content {
        NodeContent::Kind kind;
        std::string text;
        float image_width, image_height;
    };

    std::vector<ComputedStyle> styles_;
    std::vector<std::vector<std::size_t>> child_lists_;
    std::vector<Content> contents_;
    Rect viewport_ = Rect::empty();
    float pixels_per_point_ = 0;
    std::vector<Rect> border_boxes_, content_boxes_;
    std::vector<float> content_heights_;
};

}  // namespace ui::components
