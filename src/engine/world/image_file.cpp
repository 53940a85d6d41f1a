// PNG and JPEG images for world textures, decoded with stb_image (the only file that
// includes it).
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/core/model.h"
#include "engine/world/asset_args.h"

namespace engine::world {

namespace {

// A side past this decodes to more than 256 MiB of pixels; a small file may claim it.
constexpr int kMaxImageSide = core::Model::kMaxImageSide;

bool is_png(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }
bool is_jpeg(std::string_view bytes) { return bytes.starts_with("\xff\xd8\xff"); }

// The decoder's reason can be missing and can be empty (a damaged PNG's pixel data gives "").
std::string failure_reason() {
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "unreadable image";
}

// The sides a PNG's or JPEG's header claims, for a header the decoder refused: past what it
// can decode it names no more than "unknown image type".
std::optional<std::pair<uint32_t, uint32_t>> claimed_size(std::string_view bytes) {
    const auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    if (is_png(bytes)) {
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
        return std::pair{u16(16) << 16 | u16(18), u16(20) << 16 | u16(22)};
    }
    // The segments after the start of the image, up to the first frame header (SOF0 to SOF15,
    // less the three markers of that range that are no frame).
    for (size_t at = 2; at + 9 <= bytes.size() && uint8_t(bytes[at]) == 0xff; at += 2 + u16(at + 2)) {
        const uint8_t marker = uint8_t(bytes[at + 1]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return std::pair{u16(at + 7), u16(at + 5)};
    }
    return std::nullopt;
}

std::optional<std::string> size_error(uint64_t width, uint64_t height) {
    if (width <= kMaxImageSide && height <= kMaxImageSide) return std::nullopt;
    return fmt::format("the image is {}x{} pixels, more than the {} a side that textures take", width, height,
                       kMaxImageSide);
}

}  // namespace

// image -> header check -> RGBA8 decode; only PNG and JPEG, told apart by their first bytes.
base::Result<DecodedImage> decode_image(std::string_view bytes) {
    if (!is_png(bytes) && !is_jpeg(bytes)) return base::fail("not a PNG or JPEG image");
    if (bytes.size() > size_t(INT_MAX)) return base::fail("the image file is too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        const auto claimed = claimed_size(bytes);
        if (const auto too_large = claimed ? size_error(claimed->first, claimed->second) : std::nullopt)
            return base::fail(*too_large);
        return base::fail(failure_reason());
    }
    if (width <= 0 || height <= 0) return base::fail("the image has no pixels");
    if (const auto too_large = size_error(uint64_t(width), uint64_t(height))) return base::fail(*too_large);
    // The decoder's buffer and the copy kept: twice the pixels for a moment, once for good.
    const uint64_t bytes_kept = uint64_t(width) * uint64_t(height) * 4;
    if (!rune::memory::fits(2 * bytes_kept)) return base::fail(rune::memory::limit_message());
    rune::memory::Charge charge = TRY(rune::memory::Charge::reserve(bytes_kept));
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 4),
                                                     &stbi_image_free);
    if (!pixels) return base::fail(failure_reason());
    DecodedImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.pixels.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
    image.charge = std::move(charge);
    return image;
}

}  // namespace engine::world
