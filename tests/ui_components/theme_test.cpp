/*
 * Checks how a stylesheet becomes the look of the GUI, from parsed CSS rules through a derived
 * style to the live toolkit. The first test turns each parsed rule back into one line of text and
 * compares the whole list in order. The next two derive a GuiStyle, first from the built-in rules
 * and then from small sheets with odd values, and compare radii and colours. The last hands that
 * style to a GuiContext and reads it back from ImGui, whose current context is global and so must
 * be put back afterwards.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "ui/components/default_stylesheet.h"
#include "ui/components/gui_theme.h"
#include "ui/components/style.h"
#include "ui/gui/context.h"

namespace {

using ui::components::Color;

// Compounds are joined by spaces, and a compound whose child flag is set gets " >" after it, so a
// "stack" with that flag followed by a bare compound gives "stack > *". The star is written only
// when a compound has no tag, class, pseudo-class or id. An id itself is not printed.
std::string selector_text(const engine::world::css::Selector& selector) {
    std::string out;
    for (const engine::world::css::CompoundSelector& c : selector.compounds) {
        if (!out.empty()) out += ' ';
        if (c.tag) out += *c.tag;
        if (!c.tag && c.classes.empty() && c.pseudos.empty() && !c.id) out += '*';
        for (const std::string& name : c.classes) out += "." + name;
        for (engine::world::css::PseudoClass p : c.pseudos) {
            // The enum value is the index into this table, so the order here must match the
            // declaration order of PseudoClass. A reordered enum would print wrong names, and a
            // new value past ":root" would read beyond the end.
            static const char* names[] = {":hover", ":focus", ":focus-visible", ":active", ":disabled",
                                          ":checked", ":first-child", ":last-child", ":root"};
            out += names[static_cast<int>(p)];
        }
        if (c.child) out += " >";
    }
    return out;
}

// Gives one line per rule: the selectors joined by ", ", then each declaration as " name: value;"
// inside braces. Values are printed as the parser stored them, so var() references show up
// unresolved.
std::string rule_text(const engine::world::css::CssRule& rule) {
    std::string out;
    for (const engine::world::css::Selector& s : rule.selectors) out += (out.empty() ? "" : ", ") + selector_text(s);
    out += " {";
    for (const engine::world::css::Declaration& d : rule.declarations) out += " " + d.name + ": " + d.value + ";";
    // Any media condition at all is printed as "coarse". The text can't tell one query from
    // another, which is why the stylesheet test looks at the media of the last rule separately.
    return out + (rule.media.empty() ? " }" : " } coarse");
}

TEST(BuiltInStylesheet, ParsesIntoTheRulesOfTheTheme) {
    // Pins the exact byte count of the embedded text, so even a change of white space there needs
    // a new number here.
    EXPECT_EQ(ui::components::kDefaultStylesheet.size(), 1956u);
    EXPECT_TRUE(ui::components::css::parse_stylesheet(ui::components::kDefaultStylesheet).errors.empty());
    // The vectors are compared element by element, so a rule that moves fails as much as one that
    // changes. Order matters in CSS: between selectors of equal weight the later rule wins, which
    // is how the coarse-pointer heights at the end override the 44px ones.
    const std::vector<std::string> expected = {
        ":root { --accent: #ea5a36; --on-accent: #ffffff; --background: #14161a; --surface: #1e222a;"
        " --surface-2: #2b3039; --surface-3: #3a404b; --text: #f0ece2; --muted: #a5a8b0; --focus: #7cc4ff;"
        " --radius: 12px; --gap: 12px; --font-size: 18px; color: var(--text); font-size: var(--font-size); }",
        "row { flex-direction: row; align-items: center; gap: var(--gap); }",
        "column { gap: var(--gap); }",
        "stack > * { position: absolute; inset: 0; }",
        "card { background: var(--surface); border-radius: var(--radius); padding: 16px; gap: 8px; }",
        "heading { font-size: 1.5em; color: var(--accent); }",
        "text.muted, .muted { color: var(--muted); }",
        "button { min-height: 44px; padding: 10px 20px; border-radius: var(--radius); background: var(--surface-2);"
        " justify-content: center; text-align: center; }",
        "button.icon-button { width: 44px; height: 44px; min-width: 44px; min-height: 44px; padding: 6px;"
        " flex-shrink: 0; }",
        "button:hover { background: var(--surface-3); }",
        "button:active { background: var(--surface); }",
        "button.primary { background: var(--accent); color: var(--on-accent); }",
        "button.primary:hover { background: var(--accent); opacity: 0.9; }",
        "toggle { min-height: 44px; padding: 10px 70px 10px 16px; border-radius: var(--radius);"
        " background: var(--surface-2); justify-content: center; }",
        "input { min-height: 44px; padding: 10px 14px; border-radius: var(--radius); background: var(--surface-2);"
        " border: 1px solid var(--surface-3); }",
        "input:focus { border-color: var(--focus); }",
        "chip { align-self: start; padding: 4px 14px; border-radius: 999px; background: var(--surface-2);"
        " font-size: 0.85em; justify-content: center; }",
        "chip:checked { background: var(--accent); color: var(--on-accent); }",
        "spacer { flex: 1; }",
        ":focus-visible { outline: 3px solid var(--focus); outline-offset: 2px; }",
        ":disabled { opacity: 0.45; }",
        "button, toggle, input { min-height: 48px; } coarse",
        "button.icon-button { width: 48px; height: 48px; min-width: 48px; min-height: 48px; } coarse",
    };
    std::vector<std::string> got;
    for (const engine::world::css::CssRule& rule : ui::components::default_stylesheet()) got.push_back(rule_text(rule));
    EXPECT_EQ(got, expected);
    const auto& coarse = ui::components::default_stylesheet().back().media;
    // These two size checks must stop the test on failure, because the lines after them index
    // element 0.
    ASSERT_EQ(coarse.size(), 1u);
    ASSERT_EQ(coarse[0].conditions.size(), 1u);
    EXPECT_EQ(coarse[0].conditions[0].kind, engine::world::css::MediaFeature::PointerCoarse);
    // Compares addresses, not contents: both calls must return a reference to the same object and
    // not a newly parsed copy.
    EXPECT_EQ(&ui::components::default_stylesheet(), &ui::components::default_stylesheet());
}

// The expected numbers follow from the palette in the rule list above. The window takes the full
// 12px --radius, while menus and all five widget states take half of it, 6.
TEST(GuiTheme, RadiiAndDerivedColoursFromTheBuiltInPalette) {
    const ui::gui::GuiStyle s = ui::components::gui_theme();
    EXPECT_EQ(s.window_rounding, 12);
    EXPECT_EQ(s.menu_rounding, 6);
    for (const ui::gui::WidgetVisuals* w : {&s.noninteractive, &s.inactive, &s.hovered, &s.active, &s.open})
        EXPECT_EQ(w->rounding, 6);
    // This is --background #14161a, or (20, 22, 26), with every channel and the alpha scaled by
    // 0.8: 16, 17.6, 20.8 and 204, rounded to 16, 18, 21 and 204. The colour is therefore
    // premultiplied.
    EXPECT_EQ(s.extreme_bg_color, (Color{16, 18, 21, 204}));
    // The accent #ea5a36 is (234, 90, 54). Scaled by 0.55 it gives 128.7, 49.5 and 29.7, rounded
    // to 129, 50 and 30, with alpha 140.25 rounded to 140.
    EXPECT_EQ(s.selection_fill, (Color{129, 50, 30, 140}));
    EXPECT_EQ(s.window_fill, *ui::components::css::parse_color("#1e222a"));
    EXPECT_EQ(s.panel_fill, *ui::components::css::parse_color("#14161a"));
    EXPECT_EQ(s.hyperlink_color, *ui::components::css::parse_color("#7cc4ff"));
    EXPECT_EQ(s.code_bg_color, *ui::components::css::parse_color("#2b3039"));
    EXPECT_EQ(s.inactive.bg_stroke, (ui::gui::Stroke{0, {}}));
    EXPECT_EQ(s.active.bg_stroke, (ui::gui::Stroke{1, *ui::components::css::parse_color("#ea5a36")}));
    // Ordinary text takes the --muted colour and strong text takes --text, so the plain accessor
    // does not return the palette's main text colour.
    EXPECT_EQ(s.text_color(), *ui::components::css::parse_color("#a5a8b0"));
    EXPECT_EQ(s.strong_text_color(), *ui::components::css::parse_color("#f0ece2"));
    EXPECT_TRUE(s.dark_mode);
}

// Each row gives a sheet, then the widget and the window radius. 13px halves to 6.5, which rounds
// up to 7, and 13.9 loses its fraction for the window. Negative values end at 0 and huge ones at
// 255. An em length falls back to the built-in 12, and so does a radius set under row:root or
// inside a media query. A var() is followed, and :root.dark counts even as part of a selector
// list.
TEST(GuiTheme, RadiusVariableAndUnreadableValues) {
    const struct {
        const char* sheet;
        float small, large;
    } cases[] = {
        {":root { --radius: 13px }", 7, 13},
        {":root { --radius: 13.9pxpx }", 7, 13},
        {":root { --radius: -3px }", 0, 0},
        {":root { --radius: 9e9 }", 255, 255},
        {":root { --radius: 1em }", 6, 12},
        {":root { --r: 4px; --radius: var(--r) }", 2, 4},
        {"row:root { --radius: 4px } @media (pointer: fine) { :root { --radius: 2px } }", 6, 12},
        {":root.dark, x { --radius: 20px }", 10, 20},
    };
    for (const auto& c : cases) {
        // Only the sheet's own rules are passed in, without the built-in ones, so the 6 and 12 in
        // the table come from the fallback inside gui_theme.
        const ui::gui::GuiStyle s = ui::components::gui_theme(ui::components::css::parse_stylesheet(c.sheet).rules);
        EXPECT_EQ(s.inactive.rounding, c.small) << c.sheet;
        EXPECT_EQ(s.window_rounding, c.large) << c.sheet;
    }
    // One bad value must not spoil its neighbours: the unreadable accent falls back to the
    // built-in one, giving the same selection colour as the palette test, while --text in the same
    // rule still turns the widget text red.
    const ui::gui::GuiStyle s = ui::components::gui_theme(ui::components::css::parse_stylesheet(":root { --accent: bogus; --text: red }").rules);
    EXPECT_EQ(s.selection_fill, (Color{129, 50, 30, 140}));
    EXPECT_EQ(s.inactive.fg_stroke.color, (Color{255, 0, 0, 255}));
}

TEST(GuiContext, InstallsTheTheme) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    EXPECT_EQ(gui.style().window_rounding, 12);
    EXPECT_EQ(gui.style().extreme_bg_color, (Color{16, 18, 21, 204}));
    // ImGui::GetStyle reads whichever context is current, so the GUI's own context is made current
    // for the checks. The previous one is restored at the end, since the setting is global and
    // would otherwise outlive this test's context.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gui.toolkit());
    const ImGuiStyle& toolkit = ImGui::GetStyle();
    EXPECT_EQ(toolkit.WindowRounding, 12);
    EXPECT_EQ(toolkit.FrameRounding, 6);
    // ImGui keeps colours as floats from 0 to 1, so the red byte 0x1e of #1e222a arrives as 30 /
    // 255, compared with a small tolerance.
    EXPECT_NEAR(toolkit.Colors[ImGuiCol_WindowBg].x, 0x1e / 255.0f, 1e-6);
    EXPECT_NEAR(toolkit.Colors[ImGuiCol_TextSelectedBg].w, 140 / 255.0f, 1e-6);
    ImGui::SetCurrentContext(previous);
}

}  // namespace
