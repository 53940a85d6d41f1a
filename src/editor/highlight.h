#pragma once
// Syntax colours for script, GLSL and plain text: one left-to-right scan into a layout job
// (no parser, so it never fails), a one-slot cache for the code view, which lays its text out
// every frame, and the choice by a code block's tag for the mod panels' markdown.
#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/gui/text_layout.h"

namespace editor::highlight {

enum class Language : std::uint8_t { Script = 0, Glsl = 1, Plain = 2 };

// The font every section gets.
struct CodeFont {
    ui::gui::TextFace face = ui::gui::TextFace::Monospace;
    float size = 13;
};

ui::gui::LayoutJob highlight(std::string_view text, Language language, const CodeFont& font, bool dark);

// The last job and its key. The job is shared rather than copied out, so a caller can tell an
// unchanged job by its address and keep what it laid out from it.
struct LayoutCache {
    std::shared_ptr<const ui::gui::LayoutJob> job;
    std::uint64_t key = 0;
};
std::shared_ptr<const ui::gui::LayoutJob> cached_layout(LayoutCache& cache, std::string_view text, Language language,
                                                        const CodeFont& font, bool dark);

// "rn", "rune" and "rust" are script; "glsl", "vert" and "frag" GLSL; every other tag plain.
Language language_of_tag(std::string_view tag);
// The shape of the mod panels' code highlighter.
ui::gui::LayoutJob highlight_by_language(std::string_view text, std::string_view tag, ui::gui::TextFace face,
                                         float size, bool dark);

}  // namespace editor::highlight
