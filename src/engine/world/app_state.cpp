/*
 * Opens a built-in panel by title, or passes the newer client release's link to the system. Each
 * function checks its conditions first and returns false without acting when they don't hold.
 */
#include "engine/world/app_state.h"

#include <optional>

#include "base/text.h"
#include "engine/world/ui_objects.h"
#include "sys/open_url.h"

namespace engine::world {
namespace {

// A panel another call is changing right now is left out.
std::optional<bool> docked_of_window_panel(const PanelEntry& entry, std::string_view title) {
    const auto panel = entry.panel.try_read();
    if (!panel || (*panel)->fill || (*panel)->modal || (*panel)->title != title) return std::nullopt;
    return (*panel)->docked;
}

// The scheme is compared ASCII case-insensitively, as links are.
bool is_web_link(std::string_view url) {
    const std::string lower = base::to_lower_ascii(url.substr(0, 8));
    return lower.starts_with("https:") || lower.starts_with("http:");
}

}  // namespace

bool open_built_in_panel(World& world, std::string_view title) {
    for (const PanelEntry& entry : world.panels) {
        // The helper returns a copied flag, so its read guard is gone before `set_panel_open`
        // runs.
        if (const std::optional<bool> docked = docked_of_window_panel(entry, title)) {
            world.set_panel_open(title, true, *docked);
            return true;
        }
    }
    return false;
}

bool open_client_update(const World& world) {
    if (!world.client_update || !is_web_link(world.client_update->url)) return false;
    return sys::open_url(world.client_update->url);
}

}  // namespace engine::world
