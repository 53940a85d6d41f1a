#pragma once
// The error panel's memory across frames, owned by the run loop and lent to every GUI frame.
namespace ui {

struct ErrorPanelState {};

}  // namespace ui
