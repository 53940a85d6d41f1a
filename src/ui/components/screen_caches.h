#pragma once
// What each screen keeps from one GUI frame to the next: its nodes' styles and their boxes.
// A screen not drawn since the previous `start_frame` loses its own.
#include <cstdint>
#include <unordered_map>

#include "ui/components/layout_cache.h"
#include "ui/components/style_cache.h"

namespace ui::gui {
class GuiContext;
}

namespace ui::components {

struct ScreenCaches {
    StyleCache styles;
    LayoutCache layout;
};

class ScreenCacheTable {
public:
    void start_frame();
    ScreenCaches& of(std::uint32_t screen_id);

private:
    std::unordered_map<std::uint32_t, ScreenCaches> current_, previous_;
};

// The caches of the screens drawn by `gui`, by screen id.
ScreenCacheTable& screen_caches(ui::gui::GuiContext& gui);

}  // namespace ui::components
