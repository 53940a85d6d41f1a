/*
 * Embeds the PNG in the program; brand_png() views it without copying.
 */
#include "modui/brand.h"

#include "ui/gui/incbin.h"

MORVIC_INCBIN(morvic_brand_png, MORVIC_BRAND_PNG)

namespace modui {

std::span<const std::uint8_t> brand_png() { return {morvic_brand_png, morvic_brand_png_end}; }

}  // namespace modui
