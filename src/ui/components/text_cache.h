#pragma once
// The laid-out screen texts from one GUI frame to the next. Texts rarely change between
// frames, and laying them out again is most of a screen's layout time and much of its
// painting; a text is kept while some frame still asks for it (two frames' worth at most) and
// all are dropped when the fonts are built for another pixel density.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/components/layout.h"
#include "ui/gui/text_layout.h"

namespace ui::gui {
class GuiContext;
}

namespace ui::components {

class TextCache {
public:
    // Starts a frame whose fonts are built for `pixels_per_point`.
    void start_frame(float pixels_per_point);
    // The text in the style's font, size and line height, wrapped at max(width, 1) points.
    const ui::gui::Galley& galley(std::string_view text, const ComputedStyle& style, float width);
    layout::Extent measure(std::string_view text, const ComputedStyle& style, float width);
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    // The measured text's font and wrap width, as bit patterns.
    struct Format {
        bool mono;
        std::uint32_t size, line_height, width;
        bool operator==(const Format&) const = default;
    };
    // Looked up by a view of the text, so a size found costs no copy of it.
    struct KeyView {
        std::string_view text;
        Format format;
    };
    struct Key {
        std::string text;
        Format format;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& k) const;
        std::size_t operator()(const Key& k) const { return (*this)(KeyView{k.text, k.format}); }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return a.format == b.format && std::string_view(a.text) == std::string_view(b.text);
        }
    };
    using Map = std::unordered_map<Key, ui::gui::Galley, KeyHash, KeyEqual>;

    Map current_, previous_;
    float pixels_per_point_ = 0;
};

// The texts kept for screens drawn by `gui`.
TextCache& text_cache(ui::gui::GuiContext& gui);

}  // namespace ui::components
