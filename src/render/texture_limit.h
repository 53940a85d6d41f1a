#pragma once
// The longest 2D texture side the machine's GPU takes, asked of its driver, so that a texture
// past it is refused before SDL is asked for it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace render {

// The smallest maxImageDimension2D of the Vulkan devices present (SDL picks one of them), for
// the "vulkan" driver; nothing when the driver is another or cannot tell.
std::optional<uint32_t> driver_texture_side(std::string_view driver_name);

}  // namespace render
