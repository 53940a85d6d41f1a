// Fuzz target over the image decoders of world textures and of mod panels' pictures: any
// bytes give an image or an error, a world texture is RGBA within the side limit and counted
// in full against the memory budget, and a picture is scaled to fit its bound box.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "engine/core/model.h"
#include "engine/world/asset_args.h"
#include "rune/memory.h"
#include "ui/components/gui_theme.h"
#include "ui/components/pictures.h"
#include "ui/gui/context.h"

namespace {

constexpr int64_t kLimit = 64 << 20;

void check_texture(std::string_view bytes) {
    rune::memory::Scope limit(kLimit);
    auto image = engine::world::decode_image(bytes);
    if (!image) {
        fuzz::check(!image.error().empty());
        return;
    }
    const int side = engine::core::Model::kMaxImageSide;
    fuzz::check(image->width >= 1 && image->height >= 1 && image->width <= uint32_t(side) && image->height <= uint32_t(side));
    fuzz::check(image->pixels.size() == std::size_t(image->width) * image->height * 4);
    fuzz::check(image->charge.bytes() == image->pixels.size() && rune::memory::used() >= int64_t(image->pixels.size()));
}

void check_picture(std::string_view bytes) {
    static ui::gui::GuiContext& gui = *new ui::gui::GuiContext(ui::components::gui_theme());
    static uint64_t count = 0;
    // Each input under a name of its own: the pictures are cached by name.
    const auto texture = ui::components::load_embedded_image(
        gui, std::to_string(count++), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (texture) {
        fuzz::check(texture->width() >= 1 && texture->height() >= 1);
        fuzz::check(texture->width() <= ui::components::kEmbeddedBound && texture->height() <= ui::components::kEmbeddedBound);
        fuzz::check(texture->width() == ui::components::kEmbeddedBound || texture->height() == ui::components::kEmbeddedBound);
    }
    // A frame hands the new textures' pixels on, so that they do not pile up.
    if (count % 64 == 0) gui.run({64, 64, 1, double(count), {}}, [] {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_texture(bytes);
    check_picture(bytes);
    return 0;
}
