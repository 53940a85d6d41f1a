#pragma once
// GUI textures as the toolkit sees them: ids for its own textures (the font atlas, pictures)
// and for the application's (the game view), and the per-frame changes the GPU side applies.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ui::gui {

struct TextureId {
    enum class Kind : std::uint8_t { Managed, User };
    Kind kind = Kind::Managed;
    std::uint64_t number = 0;

    static constexpr TextureId managed(std::uint64_t number) { return {Kind::Managed, number}; }
    static constexpr TextureId user(std::uint64_t number) { return {Kind::User, number}; }
    // The toolkit carries texture ids as opaque pointers: the top bit tells user textures.
    ImTextureID to_imgui() const;
    static TextureId from_imgui(ImTextureID id);
    bool operator==(const TextureId&) const = default;
};

struct TextureIdHash {
    size_t operator()(const TextureId& id) const { return std::hash<std::uint64_t>{}(id.number * 2 + (id.kind == TextureId::Kind::User)); }
};

enum class TextureFilter { Linear, Nearest };

struct ImageDelta {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // premultiplied, gamma space
    TextureFilter filter = TextureFilter::Linear;
    std::optional<std::array<int, 2>> pos;  // set for a partial update
};

struct TextureChanges {
    std::vector<std::pair<TextureId, ImageDelta>> set;
    std::vector<TextureId> freed;
};

}  // namespace ui::gui
