#pragma once
// What a mod screen reads from its mod's folder: pictures, stylesheets and `.ui` markup, each
// found by a relative name inside the folder and never through a link that leads out of it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/components/markup.h"

namespace modui {

// Whether `file`, once links are resolved, lies outside `folder`; nothing when the real path
// of either cannot be worked out (a missing file, a loop of links).
std::optional<bool> leads_outside(const std::filesystem::path& folder, const std::filesystem::path& file);

// The picture an image element shows: `folder` joined with the relative path `src` names,
// when that is a regular file inside the folder; else none.
std::optional<std::filesystem::path> resolve_image_src(const std::filesystem::path& folder, std::string_view src);

// A `.ui` or stylesheet file past this is refused before it is parsed: parsing it would hold
// the frame for seconds.
inline constexpr std::size_t kMaxScreenFileBytes = std::size_t{2} << 20;

// The whole UTF-8 text of the file `name` in `folder`, or the message for the script.
base::Result<std::string> resolve_mod_file(const std::filesystem::path& folder, std::string_view name);

// Parses the CSS, logs each of its errors under "css" as "{label}: {error}" and appends the
// rules that parsed to the screen's sheet, counting them in the running mod's budget for as
// long as the screen holds them; the budget's message, and the sheet as it was, when they do
// not fit in it.
base::Status add_stylesheet(engine::world::Screen& screen, std::string_view css, std::string_view label);

// The element a markup node (not a <style> one) describes, with its subtree (children already
// shared); the budget's message when their texts do not fit in it.
base::Result<engine::world::Element> from_markup(const ui::components::markup::MarkupNode& node, const std::filesystem::path& folder,
                                                 const engine::world::NativeTypeRef& element_type);

// The script methods `Screen::style`, `Screen::css` and `Screen::load`.
base::Status style_screen(engine::world::Screen& screen, std::string_view path);
base::Status css_screen(engine::world::Screen& screen, std::string_view text);
base::Status load_screen(engine::world::Screen& screen, std::string_view path,
                         const engine::world::NativeTypeRef& element_type);

}  // namespace modui
