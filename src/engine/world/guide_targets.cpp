#include "engine/world/guide_targets.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "engine/world/native_handles.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "rune/value_helpers.h"
#include "scripting/value_converters.h"
#include "ui/components/snapshot.h"

namespace engine::world {
namespace {

// What the lookups read of one element, copied while it is borrowed.
struct ElementFacts {
    std::string tag, id, text, label, role;
    double x = 0, y = 0, w = 0, h = 0;
    bool visible = true, enabled = true, clickable = false;

    bool has_size() const { return w > 0 && h > 0; }
};

ElementFacts facts_of(const Element& e) {
    return {e.tag,     e.id,      e.text,     e.label,         e.role, e.x, e.y, e.width, e.height,
            e.visible, e.enabled, e.tag == "button" || e.tag == "toggle" || !is_unit(e.when_clicked)};
}

// root -> itself, then its children left to right: the snapshot's pre-order and depth bound,
// reading only what a target needs, since a guide may list the targets every frame.
std::vector<ElementFacts> screen_elements(const rune::Value& root) {
    struct Pending {
        rune::Value value;
        std::size_t depth = 0;
    };
    std::vector<ElementFacts> out;
    std::vector<Pending> pending{{root, 0}};
    while (!pending.empty()) {
        const Pending next = std::move(pending.back());
        pending.pop_back();
        const auto element = read_object<Element>(next.value);
        if (!element) continue;
        out.push_back(facts_of(**element));
        if (next.depth >= components::kMaxSnapshotDepth) continue;
        const auto& children = (*element)->children;
        for (std::size_t i = children.size(); i-- > 0;) pending.push_back({children[i].value(), next.depth + 1});
    }
    return out;
}

// The name and root element of every open screen, in list order.
std::vector<std::pair<std::string_view, rune::Value>> open_screens(const World& world) {
    std::vector<std::pair<std::string_view, rune::Value>> out;
    for (const ScreenEntry& entry : world.screens)
        if (const auto screen = read_object<Screen>(entry.screen.value()); screen && (*screen)->open)
            out.emplace_back(entry.name, (*screen)->root);
    return out;
}

GuideTarget element_target(std::string selector, const ElementFacts& e) {
    return {std::move(selector), e.id, e.text, e.label, e.role.empty() ? e.tag : e.role, e.x, e.y, e.w, e.h, e.enabled};
}

GuideTarget host_target(std::string_view name, const Rect& area) {
    return {"host:" + std::string(name), std::string(name), "", std::string(name), "host", area.x, area.y, area.w,
            area.h, true};
}

std::string element_selector(std::string_view screen, std::string_view id) {
    return std::string(screen) + ":#" + std::string(id);
}

bool matches(const ElementFacts& e, std::string_view query) {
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
    if (!selector.starts_with("host:")) return find_ui_target(world, selector);
    const auto area = world.host_areas.find(std::string(selector.substr(5)));
    if (area == world.host_areas.end()) return std::nullopt;
    return host_target(area->first, area->second);
}

std::optional<GuideTarget> find_ui_target(const World& world, std::string_view selector) {
    std::optional<std::string_view> screen_name;
    std::string query(selector);
    if (const std::size_t split = selector.find(":#"); split != std::string_view::npos) {
        screen_name = selector.substr(0, split);
        query = "#" + std::string(selector.substr(split + 2));
    }
    for (const auto& [name, root] : std::views::reverse(open_screens(world))) {
        if (screen_name && name != *screen_name) continue;
        for (const ElementFacts& e : std::views::reverse(screen_elements(root))) {
            if (!e.visible || !matches(e, query) || !e.has_size()) continue;
            return element_target(e.id.empty() ? std::string(selector) : element_selector(name, e.id), e);
        }
    }
    return std::nullopt;
}

std::vector<GuideTarget> ui_targets(const World& world) {
    std::vector<GuideTarget> out;
    for (const auto& [name, root] : open_screens(world)) {
        if (name == "guide") continue;
        for (const ElementFacts& e : screen_elements(root)) {
            if (!e.visible || (e.id.empty() && !e.clickable) || !e.has_size()) continue;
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
    std::ranges::stable_sort(out, {}, &GuideTarget::selector);
    return out;
}

base::Result<rune::Value> guide_target_value(const GuideTarget& target) {
    return scripting::object_from_pairs({
        {"selector", rune::make_string(target.selector)},
        {"x", rune::Value::f64(target.x)},
        {"y", rune::Value::f64(target.y)},
        {"w", rune::Value::f64(target.w)},
        {"h", rune::Value::f64(target.h)},
        {"id", rune::make_string(target.id)},
        {"text", rune::make_string(target.text)},
        {"label", rune::make_string(target.label)},
        {"role", rune::make_string(target.role)},
        {"enabled", rune::Value::boolean(target.enabled)},
    });
}

}  // namespace engine::world
