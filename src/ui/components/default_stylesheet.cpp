/*
 * Holds the built-in rules as CSS text and hands them out parsed. The text goes through
 * css::parse_stylesheet at the first call of default_stylesheet, and later calls return the same
 * vector. gui_theme takes its palette from these rules too, looking the custom properties up by
 * name, so a renamed property there falls back to a fixed colour.
 */
#include "ui/components/default_stylesheet.h"

namespace ui::components {

// Order matters among rules of equal specificity, where the later one wins: button:active follows
// button:hover so that a pressed button under the pointer shows the pressed colour, and the
// coarse-pointer block comes last so that its 48px replaces 44px. button.icon-button needs its own
// line there, as its class outranks the plain button rule.
const std::string_view kDefaultStylesheet = R"css(:root {
  --accent: #ea5a36;
  --on-accent: #ffffff;
  --background: #14161a;
  --surface: #1e222a;
  --surface-2: #2b3039;
  --surface-3: #3a404b;
  --text: #f0ece2;
  --muted: #a5a8b0;
  --focus: #7cc4ff;
  --radius: 12px;
  --gap: 12px;
  --font-size: 18px;
  color: var(--text);
  font-size: var(--font-size);
}
row { flex-direction: row; align-items: center; gap: var(--gap); }
column { gap: var(--gap); }
stack > * { position: absolute; inset: 0; }
card { background: var(--surface); border-radius: var(--radius); padding: 16px; gap: 8px; }
heading { font-size: 1.5em; color: var(--accent); }
text.muted, .muted { color: var(--muted); }
button { min-height: 44px; padding: 10px 20px; border-radius: var(--radius); background: var(--surface-2); justify-content: center; text-align: center; }
button.icon-button { width:44px; height:44px; min-width:44px; min-height:44px; padding:6px; flex-shrink:0; }
button:hover { background: var(--surface-3); }
button:active { background: var(--surface); }
button.primary { background: var(--accent); color: var(--on-accent); }
button.primary:hover { background: var(--accent); opacity: 0.9; }
toggle { min-height: 44px; padding: 10px 70px 10px 16px; border-radius: var(--radius); background: var(--surface-2); justify-content: center; }
input { min-height: 44px; padding: 10px 14px; border-radius: var(--radius); background: var(--surface-2); border: 1px solid var(--surface-3); }
input:focus { border-color: var(--focus); }
chip { align-self: start; padding: 4px 14px; border-radius: 999px; background: var(--surface-2); font-size: 0.85em; justify-content: center; }
chip:checked { background: var(--accent); color: var(--on-accent); }
spacer { flex: 1; }
:focus-visible { outline: 3px solid var(--focus); outline-offset: 2px; }
:disabled { opacity: 0.45; }
@media (pointer: coarse) {
button, toggle, input { min-height: 48px; }
button.icon-button { width:48px; height:48px; min-width:48px; min-height:48px; }
}
)css";

// Only the rules are kept; the error texts of the parse go away with the temporary sheet.
const std::vector<engine::world::css::CssRule>& default_stylesheet() {
    // A function-local static: initialised once even when two threads ask at the same time.
    static const std::vector<engine::world::css::CssRule> rules = css::parse_stylesheet(kDefaultStylesheet).rules;
    return rules;
}

}  // namespace ui::components
