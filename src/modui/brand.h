#pragma once
// The brand picture shown in the header of fill pages: a square PNG carried in the program.
#include <cstdint>
#include <span>

namespace modui {

inline constexpr const char* kBrandPictureName = "brand/morvic.png";
std::span<const std::uint8_t> brand_png();

}  // namespace modui
