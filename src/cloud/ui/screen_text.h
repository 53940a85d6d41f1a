#pragma once
// The text styles and small pieces the cloud screens share: weak, small, strong and coloured
// lines that wrap at the area's width, fixed vertical spaces, link-styled text, and the large
// main button of a form. Each is its own node of the accessibility tree.
#include <string_view>

#include "ui/gui/style.h"

namespace cloud::ui {

// The colour of a form's failure line (the sign-in form's status).
inline constexpr ::ui::gui::Color32 kFormStatusColor{240, 110, 100, 255};

// A window's or a dialog's title: text size 18, strong.
void heading_text(std::string_view text);
// Text in the plain colour and size.
void text(std::string_view text);
void weak_text(std::string_view text);
void small_text(std::string_view text);
void small_weak_text(std::string_view text);
void strong_text(std::string_view text);
void small_strong_text(std::string_view text);
// A title: strong text of `size` points.
void title_text(std::string_view text, float size);
void colored_text(std::string_view text, ::ui::gui::Color32 color);
// Why a form's input is refused, in the failure colour.
void error_text(std::string_view text);
// Vertical space of exactly `height` points.
void space(float height);
// Text in the link colour that acts when clicked.
bool link(std::string_view text, bool enabled = true);
// A form's main button: text of size 16, at least 36 points high.
bool main_button(std::string_view label, bool enabled);
// A small button (its text in the small size).
bool small_button(std::string_view label, bool enabled, std::string_view accessible_label = {});

// Shows `text` in a tooltip while the last item is hovered, also when it is disabled.
void hover_text(std::string_view text);
// A label without frame that acts when clicked, with what a screen reader adds to it.
bool link_toggle(std::string_view text, std::string_view description);
// A collapsing section that starts closed; the title is also its identity. True while open.
bool section(std::string_view title);

}  // namespace cloud::ui
