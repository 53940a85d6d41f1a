#pragma once
// The GUI zoom factor chosen by the user, kept in the saves folder as text_size.txt, and the
// main menu's control that steps it.
#include <array>
#include <filesystem>
#include <optional>

namespace ui::gui {
class GuiContext;
}

namespace app {

inline constexpr std::array<float, 8> kTextSizeSteps = {0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};

std::optional<float> smaller_text_size(float zoom);
std::optional<float> larger_text_size(float zoom);

std::filesystem::path text_size_path(const std::filesystem::path& saves);

// Applies the saved factor; a missing, malformed or out-of-range file leaves the zoom alone.
void load_text_size(ui::gui::GuiContext& gui, const std::filesystem::path& saves);

// Writes the factor when it moved away from `last_saved`, which it then updates.
void save_text_size(const ui::gui::GuiContext& gui, const std::filesystem::path& saves, float& last_saved);

// The row of steps and, away from 100 %, the "Back to 100%" button; into the current window.
void text_size_control(ui::gui::GuiContext& gui);

}  // namespace app
