/*
 * Lets a script find guides and parts of the interface, spotlight one part and play input. The
 * functions that return guides or targets first take plain C++ data out of the World and build
 * script values from it afterwards, outside the with_world lambda. Both target and highlight
 * resolve a selector through guide_target, so a name means the same part in each. The spotlight is
 * state kept in the World, and a new highlight call replaces it.
 */
#include "engine/world/api/guide_module.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/world/api/native_fn.h"
#include "engine/world/guide_commands.h"
#include "engine/world/guide_discovery.h"
#include "engine/world/guide_targets.h"
#include "engine/world/script_access.h"
#include "rune/value_helpers.h"

namespace engine::world::api {
namespace {


base::Result<rune::Value> discover() {
    // std::pair copies the two folders, so the search for guide files runs on its own data after
    // the lambda has returned.
    const auto [mods, builtin] = with_world([](const World& world) {
        return std::pair(world.folders.mods, world.folders.builtin);
    });
    std::vector<rune::Value> guides;
    for (const Guide& guide : discover_guides(mods, builtin)) guides.push_back(guide_value(*guide));
    return rune::try_make_vec(std::move(guides));
}

base::Result<std::optional<rune::Value>> target(std::string_view selector) {
    const auto found = with_world([&](const World& world) { return guide_target(world, selector); });
    // No match is an ordinary answer, which the script sees as None; an error can come from
    // building the value below.
    if (!found) return std::nullopt;
    return TRY(guide_target_value(std::move(*found)));
}

base::Result<rune::Value> targets() {
    auto found = with_world([](const World& world) { return all_guide_targets(world); });
    std::vector<rune::Value> values;
    values.reserve(found.size());
    // One target that cannot be turned into a value fails the whole call; no partial list is
    // returned.
    for (GuideTarget& t : found) values.push_back(TRY(guide_target_value(std::move(t))));
    return rune::try_make_vec(std::move(values));
}

// The spotlight lies in window points: an element's box is moved by the game view's corner,
// a host area's is one already.
bool highlight(std::string_view selector) {
    return with_world([&](World& world) {
        // Clearing first means that an empty or unmatched selector leaves no old spotlight behind,
        // in step with the false it returns.
        world.guide_spotlight.reset();
        if (selector.empty()) return false;
        const std::optional<GuideTarget> found = guide_target(world, selector);
        if (!found) return false;
        float x = float(found->x), y = float(found->y);
        if (!selector.starts_with("host:")) {
            x += world.view_origin.x;
            y += world.view_origin.y;
        }
        // Width and height become the far corner. A box at (10, 20), 100 by 30, with the view at
        // (200, 40), gives (210, 60) to (310, 90); under a host: selector it stays (10, 20) to
        // (110, 50).
        world.guide_spotlight = Rect{x, y, x + float(found->w), y + float(found->h)};
        return true;
    });
}

}  // namespace

base::Result<rune::Module> register_guide_module() {
    const NativeFn functions[] = {
        native_built_in("guide::discover", "discover", {},
                        {" Every guide file the mods ship (`morvic-guide.json`, `guides/*.json`): a list of",
                         " objects, each with `id`, `mod`, `for`, `title` and `priority` filled in."},
                        discover),
        native_built_in(
            "guide::target", "target", {"selector"},
            {" The part of the interface a selector names (an element's `#id` or text, or",
             " `host:<area>`): `Some(#{ selector, x, y, w, h, id, text, label, role, enabled })`, or `None`."},
            target),
        native_built_in("guide::targets", "targets", {},
                        {" Every target the interface shows now, sorted by selector: a list of objects."}, targets),
        native_built_in(
            "guide::send", "send", {"command"},
            {" Plays one synthetic input command object (a key, button, tap, pointer or move):",
             " true when it was carried out."},
            [](rune::Value command) { return with_world([&](World& world) { return guide_send(world, command); }); }),
        native_built_in("guide::clear_input", "clear_input", {},
                        {" Lets go of every key and button the guide holds and turns the spotlight off. Returns ()."},
                        [] { with_world([](World& world) { world.clear_guide_input(); }); }),
        native_built_in("guide::highlight", "highlight", {"selector"},
                        {" Spotlights the target the selector names (\"\" turns it off): true when it is on."},
                        highlight),
    };
    rune::Module m("guide");
    TRY_VOID(add_functions(m, functions));
    return m;
}

}  // namespace engine::world::api
