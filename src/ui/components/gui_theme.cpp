/*
 * Turns the root custom properties of a stylesheet into a GuiStyle. The root rules are folded into
 * one variable map, the palette colours and the radius are read from it by name, and the results
 * overwrite fields of the dark style. A missing or unreadable value leaves its fallback in place,
 * so a partial sheet still gives a complete style.
 */
#include "ui/components/gui_theme.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/components/cascade.h"
#include "ui/components/default_stylesheet.h"
#include "ui/components/scan.h"

namespace ui::components {
namespace {

// ":root" passes, while "row:root", ":root:hover" and "card :root" do not: they have a tag, a
// second pseudo-class or a second compound.
bool is_plain_root(const engine::world::css::Selector& selector) {
    if (selector.compounds.size() != 1) return false;
    const engine::world::css::CompoundSelector& c = selector.compounds[0];
    return !c.tag && c.pseudos.size() == 1 && c.pseudos[0] == engine::world::css::PseudoClass::Root;
}

// The custom properties of the root rules outside any media block, in order.
VarMap root_variables(std::span<const engine::world::css::CssRule> rules) {
    VarMap vars;
    for (const engine::world::css::CssRule& rule : rules) {
        if (!rule.media.empty()) continue;
        // One matching selector in the list is enough, so the properties of ":root, card" count.
        if (std::none_of(rule.selectors.begin(), rule.selectors.end(), is_plain_root)) continue;
        // A var() in a value is looked up among the properties set before it. If the substitution
        // fails, the declaration is skipped and an earlier value of that name stays.
        for (const engine::world::css::Declaration& d : rule.declarations)
            if (d.name.starts_with("--"))
                if (auto value = css::substitute_vars(d.value, vars)) vars.set(d.name, std::move(*value));
    }
    return vars;
}

Color color_of(const VarMap& vars, std::string_view name, Color fallback) {
    const std::string* value = vars.find(name);
    if (!value) return fallback;
    return css::parse_color(*value).value_or(fallback);
}

// Each channel times `factor`, rounded half up and clamped.
Color scaled(Color c, float factor) {
    const auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(scan::saturate_int(v * factor + 0.5f, 0, 255)); };
    return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

}  // namespace

ui::gui::GuiStyle gui_theme() { return gui_theme(default_stylesheet()); }

ui::gui::GuiStyle gui_theme(std::span<const engine::world::css::CssRule> rules) {
    const VarMap vars = root_variables(rules);
    const Color accent = color_of(vars, "--accent", {0xea, 0x5a, 0x36, 255});
    const Color background = color_of(vars, "--background", {0x14, 0x16, 0x1a, 255});
    const Color surface = color_of(vars, "--surface", {0x1e, 0x22, 0x2a, 255});
    const Color surface_2 = color_of(vars, "--surface-2", {0x2b, 0x30, 0x39, 255});
    const Color surface_3 = color_of(vars, "--surface-3", {0x3a, 0x40, 0x4b, 255});
    const Color text = color_of(vars, "--text", {0xf0, 0xec, 0xe2, 255});
    const Color muted = color_of(vars, "--muted", {0xa5, 0xa8, 0xb0, 255});
    const Color focus = color_of(vars, "--focus", {0x7c, 0xc4, 0xff, 255});

    // These match the built-in 12px and stay when --radius is missing or not a number. Small
    // corners get half the radius, rounded: 15px gives 8 and 15.
    float small_radius = 6, large_radius = 12;
    if (const std::string* radius = vars.find("--radius")) {
        std::string_view r = scan::trim(*radius);
        while (r.ends_with("px")) r.remove_suffix(2);
        if (const auto n = scan::parse_number(r)) {
            small_radius = static_cast<float>(scan::saturate_int(std::round(*n / 2), 0, 255));
            large_radius = static_cast<float>(scan::saturate_int(*n, 0, 255));
        }
    }

    ui::gui::GuiStyle s = ui::gui::GuiStyle::dark();
    // Both fills get the same colour. With no border given, the one from dark() stays, as for the
    // open state; a border of width 0 replaces it, as for the inactive state.
    const auto widget = [&](ui::gui::WidgetVisuals& w, Color fill, std::optional<ui::gui::Stroke> border, ui::gui::Stroke fg) {
        w.bg_fill = w.weak_bg_fill = fill;
        if (border) w.bg_stroke = *border;
        w.fg_stroke = fg;
        w.rounding = small_radius;
    };
    widget(s.noninteractive, surface, ui::gui::Stroke{1, surface_3}, {1, muted});
    widget(s.inactive, surface_2, ui::gui::Stroke{0, {}}, {1, text});
    widget(s.hovered, surface_3, ui::gui::Stroke{1, muted}, {1, text});
    widget(s.active, surface_3, ui::gui::Stroke{1, accent}, {1, text});
    widget(s.open, surface_2, std::nullopt, {1, text});
    s.window_stroke = {1, surface_3};
    s.window_fill = surface;
    s.window_rounding = large_radius;
    s.menu_rounding = small_radius;
    s.panel_fill = background;
    s.faint_bg_color = surface;
    // Alpha is scaled along with the colours: the default (20, 22, 26, 255) becomes (16, 18, 21,
    // 204).
    s.extreme_bg_color = scaled(background, 0.8f);
    s.code_bg_color = surface_2;
    s.hyperlink_color = focus;
    s.selection_fill = scaled(accent, 0.55f);
    s.selection_stroke = {1, text};
    return s;
}

}  // namespace ui::components
