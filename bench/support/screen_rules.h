#pragma once
// The 200 rules the screen benchmarks style with: tag, class, id, pseudo-class, child and
// descendant selectors with var() references, over class names c0 to c49.
#include <string>

#include <fmt/format.h>

inline std::string screen_rules_text() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        switch (i % 4) {
            case 0: text += fmt::format(".c{} {{ padding: {}px; color: var(--text); }}\n", i % 50, i % 7); break;
            case 1: text += fmt::format("card > row .c{}:hover {{ background: var(--surface-3); }}\n", i % 50); break;
            case 2: text += fmt::format("row button.c{} {{ border: 1px solid var(--focus); gap: 2px 3px; }}\n", i % 50); break;
            default: text += fmt::format("#x{}, text.c{} {{ font-size: 0.9em; line-height: 1.4; }}\n", i, i % 50); break;
        }
    }
    return text;
}
