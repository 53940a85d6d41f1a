/*
 * Text is laid out once and the result handed out again in later frames. galley looks in the
 * current generation, then in the previous one, and lays the text out only when both miss; measure
 * goes through it too, so measuring and then painting with the same arguments costs one layout.
 * start_frame must run before a frame's lookups, because it ages the two generations.
 */
#include "ui/components/text_cache.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>

#include "ui/components/show_screens.h"
#include "ui/gui/context.h"

namespace ui::components {

std::size_t TextCache::KeyHash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    const Format& f = k.format;
    // Each part is mixed with shifted copies of the hash so far, so the order of the parts counts.
    for (std::uint64_t part : {std::uint64_t(f.mono), std::uint64_t(f.size) << 32 | f.line_height, std::uint64_t(f.width)})
        h ^= std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

void TextCache::start_frame(float pixels_per_point) {
    if (pixels_per_point != pixels_per_point_) {
        previous_.clear();
        current_.clear();
        pixels_per_point_ = pixels_per_point;
        return;
    }
    previous_.swap(current_);
    // Frees what was last used two frames back: a text asked for in frame 1 but not in frame 2
    // goes when frame 3 starts.
    current_.clear();
}

namespace {

// A box is its text's measured width plus its padding, and taking the padding off again can
// leave the width a rounding step short of the text; that text would then wrap in its own box.
constexpr float kWrapSlack = 1.0f / 64;

}  // namespace

const ui::gui::Galley& TextCache::galley(std::string_view text, const ComputedStyle& style, float width) {
    const float wrap = std::max(width, 1.0f) + kWrapSlack;
    const KeyView key{text, {style.mono, std::bit_cast<std::uint32_t>(style.font_size),
                             std::bit_cast<std::uint32_t>(style.line_height), std::bit_cast<std::uint32_t>(wrap)}};
    if (const auto hit = current_.find(key); hit != current_.end()) return hit->second;
    // Moving the map node keeps the galley at its address, so references handed out earlier stay
    // valid.
    if (const auto kept = previous_.find(key); kept != previous_.end())
        return current_.insert(previous_.extract(kept)).position->second;
    return current_.emplace(Key{std::string(text), key.format}, ui::gui::layout(text_job(text, style, wrap)))
        .first->second;
}

layout::Extent TextCache::measure(std::string_view text, const ComputedStyle& style, float width) {
    const ui::gui::Galley& g = galley(text, style, width);
    return {g.width, g.height};
}

TextCache& text_cache(ui::gui::GuiContext& gui) {
    static const char kKey = 0;
    std::shared_ptr<void>& slot = gui.attachment(&kKey);
    if (!slot) slot = std::make_shared<TextCache>();
    return *static_cast<TextCache*>(slot.get());
}

}  // namespace ui::components
