#pragma once
// Which declarations apply to a node of a mod screen, and the node's computed style from
// them: rules whose media queries hold and whose selectors match, by specificity and then
// source order, followed by the node's inline style; custom properties first, then the font
// size, then everything else with var() references substituted.
#include <cstdint>
#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/world/snapshot.h"
#include "ui/components/css.h"
#include "ui/components/style.h"

namespace ui::components {

struct MediaContext {
    float width = 0, height = 0;  // the viewport, GUI points
    bool coarse = false;          // the pointer is a touch screen
    bool operator==(const MediaContext&) const = default;
};

// Compared field by field, larger wins.
struct Specificity {
    std::uint32_t ids = 0;
    std::uint32_t classes = 0;  // classes and pseudo-classes
    std::uint32_t tags = 0;
    auto operator<=>(const Specificity&) const = default;
};

Specificity specificity(const engine::world::css::Selector& selector);
bool media_holds(const std::vector<engine::world::css::MediaQuery>& media, const MediaContext& context);

// The declarations to apply to node `index`, in order; they point into `rules`.
std::vector<const engine::world::css::Declaration*> matching_declarations(std::span<const engine::world::css::CssRule> rules,
                                                                          std::span<const engine::world::ComponentNode> nodes, size_t index,
                                                                          const MediaContext& context);
// The same over `first` followed by `then`, read in place as if they were one list.
std::vector<const engine::world::css::Declaration*> matching_declarations(std::span<const engine::world::css::CssRule> first,
                                                           std::span<const engine::world::css::CssRule> then,
                                                           std::span<const engine::world::ComponentNode> nodes, size_t index,
                                                           const MediaContext& context);
// The rules of one frame indexed by the key of each selector's subject (its id, else its
// first class, else its tag), so a node is tested only against selectors that can match it.
// It gives the same declarations in the same order as `matching_declarations`.
class RuleIndex {
public:
    RuleIndex(std::span<const engine::world::css::CssRule> first, std::span<const engine::world::css::CssRule> then, const MediaContext& context);
    std::vector<const engine::world::css::Declaration*> matching(std::span<const engine::world::ComponentNode> nodes, size_t index) const;

private:
    struct Candidate {
        std::uint32_t rule;
        std::uint32_t selector;
    };
    std::vector<const engine::world::css::CssRule*> rules_;  // those whose media hold, numbered in order
    std::unordered_map<std::string, std::vector<Candidate>> by_id_, by_class_, by_tag_;
    std::vector<Candidate> universal_;
};

// Whether some chain of ancestors of node `index` matches compounds[0 .. count).
bool selector_matches(const engine::world::css::CompoundSelector* compounds, size_t count, std::span<const engine::world::ComponentNode> nodes,
                      size_t index);
bool compound_matches(const engine::world::css::CompoundSelector& compound, std::span<const engine::world::ComponentNode> nodes, size_t index);

// Fills `style` (the node's starting style) from its declarations, matched then inline.
// `rem_base` is the root's font size (16 while the root itself is styled).
void compute_style(ComputedStyle& style, std::span<const engine::world::css::Declaration* const> declarations, float rem_base);

}  // namespace ui::components

namespace ui::components::css {

// A value with var() references substituted is longer than this: the declaration is
// dropped, so a property that doubles itself through references cannot grow without bound.
inline constexpr size_t kMaxSubstitutedLength = 64 * 1024;

// The value with up to eight var() references replaced, or nothing when it grew too long.
std::optional<std::string> substitute_vars(std::string_view value, const ui::components::VarMap& vars);

}  // namespace ui::components::css
