/*
 * Finds the elements and host areas a guide can point at and describes each as a GuideTarget. The
 * UI side flattens each open screen with screen_elements and then filters: find_ui_target stops at
 * the first match from the end, ui_targets keeps those that can be named. guide_target and
 * all_guide_targets add the World's host areas under a "host:" prefix. The selectors a listing
 * gives out are in the forms the lookup reads back.
 */
#include "engine/world/guide_targets.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "engine/world/clicks.h"
#include "engine/world/native_handles.h"
#include "engine/world/snapshot.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "rune/value_helpers.h"

namespace engine::world {
namespace {

// The elements of a screen in the snapshot's pre-order and within its depth bound, as handles:
// a guide may list the targets every frame, so only the elements kept are copied from.
std::vector<rune::Value> screen_elements(const rune::Value& root) {
    struct Pending {
        rune::Value value;
        std::size_t depth = 0;
    };
    std::vector<rune::Value> out;
    // A stack instead of recursion. Children go on in reverse so that the first is taken next: a
    // root A with children B and C, B having a child D, comes out as A, B, D, C.
    std::vector<Pending> pending{{root, 0}};
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        const auto element = read_object<Element>(next.value);
        if (!element) continue;
        // An element at the bound is still listed; only its children are left out.
        if (next.depth < engine::world::kMaxSnapshotDepth) {
            const auto& children = (*element)->children;
            for (std::size_t i = children.size(); i-- > 0;) pending.push_back({children[i].value(), next.depth + 1});
        }
        out.push_back(std::move(next.value));
    }
    return out;
}

bool has_size(const Element& e) { return e.width > 0 && e.height > 0; }

GuideTarget element_target(std::string selector, const Element& e) {
    return {std::move(selector), e.id, e.text, e.label, e.role.empty() ? e.tag : e.role, e.x, e.y, e.width, e.height,
            e.enabled};
}

GuideTarget host_target(std::string_view name, const Rect& area) {
    return {"host:" + std::string(name), std::string(name), "", std::string(name), "host", area.min_x, area.min_y,
            area.width(), area.height(), true};
}

std::string element_selector(std::string_view screen, std::string_view id) {
    return std::string(screen) + ":#" + std::string(id);
}

// Ids must match whole, texts and labels only from their start, case included: "text:Sta" finds
// "Start". "label:" accepts the text too, so an unlabelled element can still be found. An empty
// query, or a bare "text:" or "label:", matches every element.
bool matches(const Element& e, std::string_view query) {
    if (query.starts_with('#')) return e.id == query.substr(1);
    if (query.starts_with("text:")) return e.text.starts_with(query.substr(5));
    if (query.starts_with("label:")) {
        const std::string_view rest = query.substr(6);
        return e.label.starts_with(rest) || e.text.starts_with(rest);
    }
    return e.id == query || e.text.starts_with(query) || (!e.label.empty() && e.label.starts_with(query));
}

}  // namespace

std::optional<GuideTarget> guide_target(const World& world, std::string_view selector) {
    // Host names are matched whole, and a miss does not fall back to the screens.
    if (!selector.starts_with("host:")) return find_ui_target(world, selector);
    const auto area = world.host_areas.find(std::string(selector.substr(5)));
    if (area == world.host_areas.end()) return std::nullopt;
    return host_target(area->first, area->second);
}

std::optional<GuideTarget> find_ui_target(const World& world, std::string_view selector) {
    std::optional<std::string_view> screen_name;
    std::string query(selector);
    if (const std::size_t split = selector.find(":#"); split != std::string_view::npos) {
        // "hud:#ok" limits the search to the screen "hud" and leaves the query "#ok"; without ":#"
        // the search covers every open screen.
        screen_name = selector.substr(0, split);
        query = "#" + std::string(selector.substr(split + 2));
    }
    for (const auto& [entry, root] : std::views::reverse(open_screens(world))) {
        const std::string& name = entry->name;
        if (screen_name && name != *screen_name) continue;
        // Running the pre-order backwards meets descendants before their ancestors, so when a
        // button and an element inside it both match, the inner one is returned.
        for (const rune::Value& handle : std::views::reverse(screen_elements(root))) {
            const auto element = read_object<Element>(handle);
            if (!element) continue;
            const Element& e = **element;
            // A hidden or zero-sized match is passed over and the search goes on, so it cannot
            // mask a usable one.
            if (!e.visible || !matches(e, query) || !has_size(e)) continue;
            return element_target(e.id.empty() ? std::string(selector) : element_selector(name, e.id), e);
        }
    }
    return std::nullopt;
}

std::vector<GuideTarget> ui_targets(const World& world) {
    std::vector<std::pair<std::string_view, std::vector<rune::Value>>> screens;
    std::size_t count = 0;
    for (const auto& [entry, root] : open_screens(world)) {
        // Leaves out the screen named "guide", which find_ui_target still searches.
        if (entry->name == "guide") continue;
        screens.emplace_back(entry->name, screen_elements(root));
        count += screens.back().second.size();
    }
    std::vector<GuideTarget> out;
    out.reserve(count);
    for (const auto& [name, elements] : screens) {
        for (const rune::Value& handle : elements) {
            const auto element = read_object<Element>(handle);
            if (!element) continue;
            const Element& e = **element;
            // An element without an id is listed only if it is clickable and has a label or text
            // to name it by.
            if (!e.visible || (e.id.empty() && !is_clickable(e)) || !has_size(e)) continue;
            if (!e.id.empty()) out.push_back(element_target(element_selector(name, e.id), e));
            else if (!e.label.empty()) out.push_back(element_target("label:" + e.label, e));
            else if (!e.text.empty()) out.push_back(element_target("text:" + e.text, e));
        }
    }
    return out;
}

std::vector<GuideTarget> all_guide_targets(const World& world) {
    std::vector<GuideTarget> out = ui_targets(world);
    for (const auto& [name, area] : world.host_areas) out.push_back(host_target(name, area));
    // Sorted as positions, so that each target moves once.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Equal selectors, such as two "text:OK" buttons, keep the order they were collected in. The
    // sort reads the selectors in `out`, so it must finish before the targets are moved away.
    std::ranges::stable_sort(order, {}, [&](std::size_t i) -> const std::string& { return out[i].selector; });
    std::vector<GuideTarget> sorted;
    sorted.reserve(out.size());
    for (const std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

// Takes the target by value so that its strings can be moved into the pairs; a failure to build
// the object goes to the caller.
base::Result<rune::Value> guide_target_value(GuideTarget target) {
    std::vector<std::pair<std::string, rune::Value>> pairs;
    pairs.reserve(10);
    pairs.emplace_back("selector", rune::make_string(std::move(target.selector)));
    pairs.emplace_back("x", rune::Value::f64(target.x));
    pairs.emplace_back("y", rune::Value::f64(target.y));
    pairs.emplace_back("w", rune::Value::f64(target.w));
    pairs.emplace_back("h", rune::Value::f64(target.h));
    pairs.emplace_back("id", rune::make_string(std::move(target.id)));
    pairs.emplace_back("text", rune::make_string(std::move(target.text)));
    pairs.emplace_back("label", rune::make_string(std::move(target.label)));
    pairs.emplace_back("role", rune::make_string(std::move(target.role)));
    pairs.emplace_back("enabled", rune::Value::boolean(target.enabled));
    return rune::try_make_object(std::move(pairs));
}

}  // namespace engine::world
