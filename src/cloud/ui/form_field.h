#pragma once
// The single-line text field of the cloud forms: plain or masked, as wide as asked, and while
// it has the keyboard it tells the platform's text input what it holds (masked for passwords
// and PINs) and scrolls itself into view when the screen's height changed (an on-screen
// keyboard came or went).
#include <cstddef>
#include <string>
#include <string_view>

namespace cloud::ui {

struct FieldLook {
    bool masked = false;
    bool enabled = true;
    float width = 0;         // 0: the whole available width
    std::string_view hint = {};  // shown while empty; the accessible name when there is no label
    bool take_focus = false;  // the field takes the keyboard this frame
    std::size_t max_chars = 0;  // characters (code points) the field takes; 0: no limit
    float lines_height = 0;  // above 0: a multi-line field this many points high
};

struct FieldResponse {
    bool changed = false;
    bool focused = false;
    bool lost_focus = false;  // had the keyboard, gave it up this frame
    // Lost the keyboard this frame with Enter pressed.
    bool submitted() const;
};

// `id` is the toolkit id of the field; `label` its accessible name (may be empty).
FieldResponse form_field(std::string_view id, std::string_view label, std::string& text, const FieldLook& look);

}  // namespace cloud::ui
