#pragma once
// The frame every cloud dialog shares: a modal centred on the screen under a fixed id, as wide
// as the screen allows within its bounds, its body scrolling when the screen is too short for
// it; and the few text pieces the dialogs are made of.
#include <functional>
#include <string_view>

namespace cloud::ui {

// Width limits of a cloud dialog; the report dialog is narrower than the rest.
inline constexpr float kDialogMinWidth = 220;
inline constexpr float kDialogMaxWidth = 420;
inline constexpr float kReportDialogMaxWidth = 380;

// The screen width less 36 points, within [220, `max_width`].
float dialog_width(float screen_width, float max_width = kDialogMaxWidth);
// The screen height less 80 points, at least 160.
float dialog_height_limit(float screen_height);

// `content` at most `width` wide, in a vertical scroll area at most `height_limit` high.
void dialog_body(float width, float height_limit, const std::function<void()>& content);

// The modal `id` over everything, centred, its body in dialog_body, while it is `due`. While
// another modal holds the screen a due one waits (nothing drawn, `content` not called) and shows
// once that has closed, so two due dialogs never take the screen from each other every frame.
void cloud_dialog(std::string_view id, bool due, float max_width, const std::function<void()>& content);

// Text pieces of the dialogs, each its own node for screen readers.
void dialog_heading(std::string_view text);
void dialog_text(std::string_view text);
void dialog_small_weak_text(std::string_view text);
// A link opening `url` in the system browser; true when clicked.
bool dialog_link(std::string_view label, std::string_view url);
void dialog_space(float height);

}  // namespace cloud::ui
