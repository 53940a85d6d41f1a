#include "ui/gui/sized_fonts.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ui::gui {
namespace {

bool in_ranges(const ImWchar* ranges, ImWchar c) {
    for (; ranges[0]; ranges += 2)
        if (c >= ranges[0] && c <= ranges[1]) return true;
    return false;
}

// The sorted characters that `ranges` takes, as the toolkit's zero-terminated pairs.
std::vector<ImWchar> ranges_of(const std::vector<ImWchar>& characters, const ImWchar* ranges) {
    std::vector<ImWchar> out;
    for (ImWchar c : characters) {
        if (!in_ranges(ranges, c)) continue;
        if (!out.empty() && out.back() + 1 == c) out.back() = c;
        else out.insert(out.end(), {c, c});
    }
    out.push_back(0);
    return out;
}

// The atlas area a glyph `pixels` tall is estimated to take: as wide as tall at most, and
// twice as wide in the atlas, which samples it at half pixels across.
double glyph_area(float pixels) { return 1.2 * double(pixels) * pixels; }

}  // namespace

SizedFonts::SizedFonts() : atlas_(std::make_unique<ImFontAtlas>()) {
    atlas_->Flags |= ImFontAtlasFlags_NoMouseCursors;
}

SizedFonts::~SizedFonts() = default;

std::size_t SizedFonts::built_copies() const {
    return std::size_t(std::ranges::count_if(copies_, [](const Copy& c) { return c.font != nullptr; }));
}

ImFont* SizedFonts::find(FontFace face, float size, const char* begin, const char* end) {
    const float pixels_per_point = pixels_per_point_ > 0 ? pixels_per_point_ : 1;
    if (face == FontFace::Proportional || !(size * pixels_per_point >= kMinPixels)) return nullptr;
    size = std::min(size, kMaxPixels / pixels_per_point);
    const long pixels = std::lround(size * pixels_per_point);
    auto it = std::ranges::find_if(copies_, [&](const Copy& c) {
        return c.face == face && (std::lround(c.size * pixels_per_point) == pixels ||
                                  std::abs(std::log(size / c.size)) <= std::log(kSameSize));
    });
    const double glyph = glyph_area(std::round(size * pixels_per_point));
    if (it == copies_.end()) {
        // More sizes than are kept wait for the next build to drop the ones unused longest.
        if (copies_.size() >= 2 * kMaxCopies || area_ + 2 * glyph > kMaxArea) return nullptr;
        area_ += 2 * glyph;
        copies_.push_back(Copy{face, size, {' ', '?'}, {}, nullptr, 0});
        it = std::prev(copies_.end());
        asked_ = true;
    }
    Copy& copy = *it;
    copy.last_used = ++uses_;
    bool missing = copy.font == nullptr;
    for (const char* p = begin; p < end;) {
        unsigned int decoded = 0;
        const int bytes = ImTextCharFromUtf8(&decoded, p, end);
        p += bytes > 0 ? bytes : 1;
        const ImWchar c = ImWchar(decoded);
        if (c < 0x20 || (copy.font && copy.font->FindGlyphNoFallback(c))) continue;
        if (std::ranges::binary_search(copy.absent, c)) return nullptr;
        missing = true;
        const auto at = std::ranges::lower_bound(copy.characters, c);
        if (at != copy.characters.end() && *at == c) continue;  // asked for already
        if (copy.characters.size() >= kMaxCharacters || area_ + glyph > kMaxArea) return nullptr;
        area_ += glyph;
        copy.characters.insert(at, c);
        asked_ = true;
    }
    return missing ? nullptr : copy.font;
}

std::optional<double> SizedFonts::build_wait(double now) const {
    if (!asked_) return std::nullopt;
    const double since = now - last_build_;
    return built_once_ && since >= 0 && since < kBuildInterval ? kBuildInterval - since : 0.0;
}

std::optional<ImageDelta> SizedFonts::prepare(float pixels_per_point, double now, ImTextureID texture) {
    if (pixels_per_point != pixels_per_point_) {
        pixels_per_point_ = pixels_per_point;
        if (!copies_.empty()) asked_ = true;
    }
    // The interval is met within a rounding of the frame clock's sums.
    const std::optional<double> wait = build_wait(now);
    if (!wait || *wait > 1e-6 || copies_.empty()) return std::nullopt;
    build(pixels_per_point);
    last_build_ = now;
    built_once_ = true;
    asked_ = false;
    if (copies_.empty()) return std::nullopt;
    atlas_->SetTexID(texture);
    return atlas_image(*atlas_);
}

void SizedFonts::build(float pixels_per_point) {
    atlas_->Clear();
    ranges_.clear();
    if (copies_.size() > kMaxCopies) {
        std::ranges::sort(copies_, std::greater{}, &Copy::last_used);
        copies_.resize(kMaxCopies);
    }
    for (Copy& copy : copies_) {
        copy.font = nullptr;
        bool merge = false;
        for (const FontSource& source : face_sources(copy.face)) {
            std::vector<ImWchar> ranges = ranges_of(copy.characters, source.ranges);
            if (merge && ranges.size() == 1) continue;  // none of the copy's characters is taken from it
            ranges_.push_back(std::move(ranges));
            // Within the bound also when the pixels per point grew since the copy was asked for.
            const float pixels = std::min(std::round(copy.size * pixels_per_point), kMaxPixels);
            ImFont* font = add_font(*atlas_, source, pixels, merge, ranges_.back().data());
            if (!merge) copy.font = font;
            merge = true;
        }
    }
    if (!atlas_->Build()) {
        atlas_->Clear();
        copies_.clear();
        area_ = 0;
        return;
    }
    // Characters none of the fonts has are never asked for again.
    area_ = 0;
    for (Copy& copy : copies_) {
        const auto absent = [&](ImWchar c) { return !copy.font->FindGlyphNoFallback(c); };
        for (ImWchar c : copy.characters)
            if (absent(c)) copy.absent.insert(std::ranges::lower_bound(copy.absent, c), c);
        std::erase_if(copy.characters, absent);
        area_ += double(copy.characters.size()) * glyph_area(copy.font->FontSize);
    }
}

}  // namespace ui::gui
