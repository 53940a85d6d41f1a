#include "ui/components/snapshot.h"

#include <unordered_set>

#include "engine/world/objects.h"
#include "engine/world/ui_objects.h"

namespace components {
namespace {

using engine::world::Element;

// `seen` stops a tree that a script has made to contain itself.
void flatten(const rune::Value& value, std::optional<std::size_t> parent, std::size_t sibling_index,
             std::size_t sibling_count, std::vector<ComponentNode>& out, std::unordered_set<const rune::Heap*>& seen) {
    const Element* element = engine::world::free_object<Element>(value);
    if (!element || !seen.insert(value.heap()).second) return;
    ComponentNode node;
    node.id = element->id;
    node.text = element->text;
    node.label = element->label;
    node.visible = element->visible;
    node.enabled = element->enabled;
    node.clickable =
        element->kind == "button" || element->kind == "toggle" || !engine::world::is_unit(element->when_clicked);
    node.element = value;
    node.parent = parent;
    node.tag = element->kind;
    node.sibling_index = sibling_index;
    node.sibling_count = sibling_count;
    node.checked = element->checked;
    const std::size_t index = out.size();
    out.push_back(std::move(node));
    for (std::size_t i = 0; i < element->children.size(); ++i)
        flatten(element->children[i], index, i, element->children.size(), out, seen);
}

}  // namespace

std::vector<ComponentNode> snapshot_elements(const rune::Value& root) {
    std::vector<ComponentNode> out;
    std::unordered_set<const rune::Heap*> seen;
    flatten(root, std::nullopt, 0, 1, out, seen);
    return out;
}

}  // namespace components
