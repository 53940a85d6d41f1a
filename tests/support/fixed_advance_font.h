#pragma once
// A text measurer with fixed advances, so layout tests and benchmarks know every text's size:
// each byte is half the font size wide, a line is line_height x font_size high, and words
// wrap greedily at max(width, 1) (a word longer than a line stays whole on its own line).
#include <algorithm>
#include <string_view>

#include "ui/components/layout.h"

inline ui::components::layout::Extent fixed_advance_text(std::string_view text, const ui::components::ComputedStyle& style, float width) {
    const float advance = style.font_size * 0.5f, line = style.font_size * style.line_height;
    const float wrap = std::max(width, 1.0f);
    float widest = 0, current = 0;
    int lines = 1;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t space = std::min(text.find(' ', pos), text.size());
        const float word = static_cast<float>(space - pos) * advance;
        if (current > 0 && current + advance + word > wrap) {
            widest = std::max(widest, current);
            current = word;
            ++lines;
        } else {
            current += (current > 0 ? advance : 0) + word;
        }
        pos = space + 1;
    }
    widest = std::max(widest, current);
    return {widest, static_cast<float>(lines) * line};
}
