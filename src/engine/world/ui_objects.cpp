#include "engine/world/ui_objects.h"

namespace engine::world {

const rune::TypeInfo Widget::type{rune::hash_type("Widget"), "Widget"};
const rune::TypeInfo Element::type{rune::hash_type("Element"), "Element"};

}  // namespace engine::world
