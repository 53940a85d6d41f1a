#pragma once
// The fallback fonts built into the executable, in the order the toolkit registers them.
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace ui {

struct EmbeddedFont {
    std::string_view name;
    std::span<const unsigned char> data;
    // The code point ranges taken from the font (pairs, zero-terminated, as the toolkit wants).
    const ImWchar* ranges;
};

const std::vector<EmbeddedFont>& embedded_fonts();

// Builds the toolkit's own font with the fallbacks merged behind it, at `pixel_size`.
void add_gui_fonts(ImFontAtlas& atlas, float pixel_size);

}  // namespace ui
