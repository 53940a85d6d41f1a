/*
 * Per-screen caches in two generations: each frame start makes the current table the previous one,
 * and the first lookup of a screen moves its entry back.
 */
#include "ui/components/screen_caches.h"

#include <memory>

#include "ui/gui/context.h"

namespace ui::components {

void ScreenCacheTable::start_frame() {
    previous_.swap(current_);
    current_.clear();
}

ScreenCaches& ScreenCacheTable::of(std::uint32_t screen_id) {
    if (const auto hit = current_.find(screen_id); hit != current_.end()) return hit->second;
    if (const auto kept = previous_.find(screen_id); kept != previous_.end())
        return current_.insert(previous_.extract(kept)).position->second;
    return current_[screen_id];
}

ScreenCacheTable& screen_caches(ui::gui::GuiContext& gui) {
    // The address of `kKey`, not its value, picks the attachment slot.
    static const char kKey = 0;
    std::shared_ptr<void>& slot = gui.attachment(&kKey);
    if (!slot) slot = std::make_shared<ScreenCacheTable>();
    return *static_cast<ScreenCacheTable*>(slot.get());
}

}  // namespace ui::components
