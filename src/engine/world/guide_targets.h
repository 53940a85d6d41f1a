#pragma once
// The parts of the interface a guide can point at: elements of the open mod screens, as the
// last GUI frame laid them out, and the host areas of the editor layout. A selector names one
// ("host:editor", "shop:#ok", "label:Play", "text:Play", "#ok" or a bare text); nothing is
// stored, every call looks at the screens as they are now.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "rune/value.h"

namespace engine::world {

struct World;

struct GuideTarget {
    std::string selector;  // finds this target again
    std::string id;        // a host area's name
    std::string text;
    std::string label;     // a host area's name
    std::string role;      // the element's role, else its tag; "host" for a host area
    double x = 0, y = 0, w = 0, h = 0;  // game-view points for an element, window points for a host area
    bool enabled = true;
};

// A "host:" selector looks only at the host areas; any other goes to `find_ui_target`.
std::optional<GuideTarget> guide_target(const World& world, std::string_view selector);

// The topmost visible element with a size that the selector matches: later screens first,
// and within a screen later elements of the pre-order walk first. "{screen}:#{id}" keeps to
// screens of that name.
std::optional<GuideTarget> find_ui_target(const World& world, std::string_view selector);

// Every visible element with a size that has an id or can be clicked, on the open screens
// other than "guide", in walk order, each with the selector that names it best.
std::vector<GuideTarget> ui_targets(const World& world);

// `ui_targets` and one target per host area, sorted by selector (stable).
std::vector<GuideTarget> all_guide_targets(const World& world);

// The script object of a target: selector, x, y, w, h, id, text, label, role, enabled.
base::Result<rune::Value> guide_target_value(GuideTarget target);

}  // namespace engine::world
