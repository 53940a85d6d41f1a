#pragma once
// The widget renderer of tool panels: draws one Widget by its kind and flags into the current
// GUI area, writes back what the player changed (typed text, a tick, a choice, a picked menu
// entry) and records each click, pick and submission as a callback for the owning mod. It
// never runs script code.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rune/value.h"
#include "ui/gui/text_layout.h"

namespace engine::world {
struct QueuedCallback;
}

namespace modui {

// Lays a code text out coloured for its language tag, in the given face and size, with the
// colours of a dark or a light theme; the caller sets the wrap width.
using CodeHighlighter = std::function<ui::gui::LayoutJob(std::string_view code, std::string_view language,
                                                         ui::gui::TextFace face, float size, bool dark_mode)>;


// What every widget of one panel drawing receives unchanged.
struct WidgetDrawContext {
    std::filesystem::path saves;  // where the model picker finds the assistant's settings
    std::vector<engine::world::QueuedCallback>& callbacks;  // this call's fired callbacks, in order
    const CodeHighlighter& highlight;
};

// Draws the widget `handle` (the `index`-th of its panel, made by mod `owner`); a value that
// is no free Widget draws nothing.
void draw_widget(std::uint64_t owner, std::uint64_t index, const rune::Value& handle, bool focused,
                 WidgetDrawContext& context);

// Whether a callback field holds anything but unit.
inline bool callback_set(const rune::Value& value) { return value.tag() != rune::Tag::Unit; }

// Lines of a code widget: line feeds separate them, a final one starts none.
std::size_t code_line_count(std::string_view text);

// The size in points an image of w x h pixels is drawn at with `available` points of width.
std::pair<float, float> image_fit(int width, int height, float available);

}  // namespace modui
