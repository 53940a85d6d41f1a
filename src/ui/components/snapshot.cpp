#include "ui/components/snapshot.h"

#include <unordered_set>

#include "engine/world/objects.h"
#include "engine/world/ui_objects.h"

namespace components {
namespace {

using engine::world::Element;

// `seen` stops a tree that a script has made to contain itself.
void flatten(const rune::Value& value, std::vector<ComponentNode>& out, std::unordered_set<const rune::Heap*>& seen) {
    const Element* element = engine::world::free_object<Element>(value);
    if (!element || !seen.insert(value.heap()).second) return;
    const bool clickable =
        element->kind == "button" || element->kind == "toggle" || !engine::world::is_unit(element->when_clicked);
    out.push_back({element->id, element->text, element->label, element->visible, element->enabled, clickable, value});
    for (const rune::Value& child : element->children) flatten(child, out, seen);
}

}  // namespace

std::vector<ComponentNode> snapshot_elements(const rune::Value& root) {
    std::vector<ComponentNode> out;
    std::unordered_set<const rune::Heap*> seen;
    flatten(root, out, seen);
    return out;
}

}  // namespace components
