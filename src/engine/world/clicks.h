#pragma once
// Clicking a panel widget or a screen element by its text, the way a player would, and the
// texts the panels and open screens show: what mod tests drive the interface with.
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/world.h"

namespace engine::world {

// An open screen's entry in `World.screens` and its root element.
struct OpenScreen {
    const ScreenEntry* entry;
    rune::Value root;
};
// The open screens in list order, the one drawn on top last; a screen in use counts as closed.
std::vector<OpenScreen> open_screens(const World& world);

// The last matching button, card, tile or choice button of the first panel that has one (a
// choice button first switches to its first choice that begins with `text`), else the open
// screens' elements (`run_when_clicked`). Queues the match's `when_clicked` for the panel's
// owner and says whether anything matched.
bool click_target(World& world, std::string_view text);

// In the open screens, in order, the last clickable, enabled and visible element whose id is
// the text after a leading "#", or whose text or non-empty label begins with `text`.
// A toggle flips its `checked`; a `when_clicked` is queued for the screen's owner.
bool run_when_clicked(World& world, std::string_view text);

// Every panel widget's text ("CODE {}" for a code widget), then the non-empty texts of the
// visible elements of the open screens.
std::vector<std::string> panel_text(const World& world);

}  // namespace engine::world
