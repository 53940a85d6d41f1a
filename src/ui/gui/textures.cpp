/*
 * Packs a texture's kind and number into one pointer-sized id and unpacks it again.
 */
#include "ui/gui/textures.h"

namespace ui::gui {

static constexpr std::uint64_t kUserBit = std::uint64_t{1} << 63;

ImTextureID TextureId::to_imgui() const {
    // Numbers must stay below 2^63, or a managed one reads back as user; user 5 becomes
    // 0x8000000000000005.
    const std::uint64_t bits = number | (kind == Kind::User ? kUserBit : 0);
    // Needs 64-bit pointers, since a narrower one would drop the kind bit.
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(bits));
}

TextureId TextureId::from_imgui(ImTextureID id) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id));
    return {(bits & kUserBit) ? Kind::User : Kind::Managed, bits & ~kUserBit};
}

}  // namespace ui::gui
