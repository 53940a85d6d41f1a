#pragma once
// The widgets of built-in tool panels and the elements of mod screens, as the World reads them
// when a test clicks something or lists what the panels and screens show. The `ui` module adds
// the rest of their fields and the script functions that make them.
#include <cstdint>
#include <string>
#include <vector>

#include "rune/value.h"

namespace engine::world {

// The numbers are the ones scripts use for a widget's kind.
enum class WidgetKind : int64_t {
    Label = 0,
    Button = 1,
    TextBox = 2,
    TextArea = 3,
    ModelPicker = 4,
    Card = 5,
    Checkbox = 6,
    Tile = 7,
    Choice = 8,
    Code = 9,
    Image = 10,
    Separator = 11,
};

struct Widget {
    static const rune::TypeInfo type;
    WidgetKind kind = WidgetKind::Label;
    std::string text{};  // a choice button's current choice
    std::vector<std::string> choices{};
    rune::Value when_clicked{};
};

// One element of a screen's tree; `kind` is its markup tag ("button", "toggle", "text", ...).
struct Element {
    static const rune::TypeInfo type;
    std::string kind{};
    std::string id{}, text{}, label{};
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    rune::Value when_clicked{};            // unit when it has none
    std::vector<rune::Value> children{};  // Element objects, in order
};

}  // namespace engine::world
