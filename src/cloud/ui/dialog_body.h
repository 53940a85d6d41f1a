#pragma once
// The frame every cloud dialog shares: a modal centred on the screen under a fixed id, as wide
// as the screen allows within its bounds, its body scrolling when the screen is too short for
// it. Their texts are the screens' own (cloud/ui/screen_text.h).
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

// The modal `id` over everything, centred, its body in dialog_body, while it is `due`. It opens
// above the windows and dialogs already open (drawn this frame before it) and stays there: the
// newest one is on top and takes the input, and two due dialogs never take the screen from each
// other. Under an open pop-up not drawn yet this frame it waits (nothing drawn, `content` not
// called).
void cloud_dialog(std::string_view id, bool due, float max_width, const std::function<void()>& content);

}  // namespace cloud::ui
