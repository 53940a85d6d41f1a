/*
 * Gives each node of a frame its computed style, reusing one kept from the previous frame where it
 * can. style_frame walks the nodes and builds a key from each node's own facts and the number of
 * its parent's kept style; find_or_compute looks for that key in this frame's map, then in the
 * previous one, and runs the cascade only when both miss. Parents must precede their children in
 * the list, since a child reads its parent's number and style from earlier in the same pass.
 */
#include "ui/components/style_cache.h"

#include <algorithm>
#include <functional>

#include "ui/components/default_stylesheet.h"
#include "ui/components/show_screens.h"

namespace ui::components {
namespace {

// The pseudo-class facts of a node, one bit each; being the root shows in the key's parent.
std::uint8_t states_of(const engine::world::ComponentNode& n) {
    // An enabled only child with no other state gives 32 + 64 = 96. Any new fact that selectors
    // can test has to enter the key, or nodes that differ in it would share a style.
    return std::uint8_t(n.hovered | n.pressed << 1 | n.focused << 2 | n.checked << 3 | !n.enabled << 4 |
                        (n.sibling_index == 0) << 5 | (n.sibling_index + 1 == n.sibling_count) << 6);
}

void mix(std::size_t& h, std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }

ComputedStyle root_style(const std::array<float, 4>& insets) {
    ComputedStyle style = initial_style();
    constexpr std::array<std::string_view, 4> kNames{"--safe-top", "--safe-right", "--safe-bottom", "--safe-left"};
    for (std::size_t k = 0; k < 4; ++k) style.vars.set(kNames[k], px_text(insets[k]));
    return style;
}

}  // namespace

std::size_t StyleCache::KeyHash::operator()(const NodeView& k) const {
    const std::hash<std::string_view> text;
    // The states fill the low eight bits, so the parent's number is shifted clear of them.
    std::size_t h = std::hash<std::uint64_t>{}(k.parent << 8 | k.states);
    mix(h, text(k.tag));
    mix(h, text(k.id));
    for (const std::string& c : k.classes) mix(h, text(c));
    for (const engine::world::css::Declaration& d : k.inline_style) {
        mix(h, text(d.name));
        mix(h, text(d.value));
    }
    return h;
}

bool StyleCache::KeyEqual::same(const NodeView& a, const NodeView& b) {
    return a.parent == b.parent && a.states == b.states && a.tag == b.tag && a.id == b.id &&
           std::ranges::equal(a.classes, b.classes) && std::ranges::equal(a.inline_style, b.inline_style);
}

void StyleCache::style_frame(ScreenFrame& f, std::span<const engine::world::css::CssRule> sheet, const MediaContext& media,
                             const std::array<float, 4>& insets) {
    if (!std::ranges::equal(sheet, sheet_) || !(media == media_) || insets != insets_) {
        sheet_.assign(sheet.begin(), sheet.end());
        media_ = media;
        insets_ = insets;
        // The index points into sheet_, which has just been reassigned.
        index_.reset();
        current_.clear();
        previous_.clear();
    }
    // What is still in previous_ went unused last frame; the swap moves it to current_, where the
    // clear drops it.
    previous_.swap(current_);
    current_.clear();
    f.styles.clear();
    f.styles.reserve(f.nodes.size());
    numbers_.assign(f.nodes.size(), 0);
    float rem = 16.0f;
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        const engine::world::ComponentNode& n = f.nodes[i];
        const NodeView view{n.parent ? numbers_[*n.parent] : 0, states_of(n), n.tag, n.id, n.classes, n.inline_style};
        const Kept& kept = find_or_compute(f, i, view, rem);
        numbers_[i] = kept.number;
        // A copy, because `visible` is not in the key: hiding this node must not alter the kept
        // style, which other nodes may share.
        ComputedStyle style = kept.style;
        if (!n.parent) rem = style.font_size;
        if (!n.visible) style.display = false;
        f.styles.push_back(std::move(style));
    }
}

const StyleCache::Kept& StyleCache::find_or_compute(const ScreenFrame& f, std::size_t i, const NodeView& view,
                                                    float rem) {
    if (const auto hit = current_.find(view); hit != current_.end()) return hit->second;
    // Moving the entry keeps its number, so the keys of the node's children still match.
    if (const auto kept = previous_.find(view); kept != previous_.end())
        return current_.insert(previous_.extract(kept)).position->second;

    const engine::world::ComponentNode& n = f.nodes[i];
    ComputedStyle style = n.parent ? inherited_style(f.styles[*n.parent]) : root_style(insets_);
    if (!index_) index_.emplace(default_stylesheet(), sheet_, media_);
    std::vector<const engine::world::css::Declaration*> declarations = index_->matching(f.nodes, i);
    for (const engine::world::css::Declaration& d : n.inline_style) declarations.push_back(&d);
    // rem can stay out of the key: it comes from the root's style, which the chain of parent
    // numbers already fixes.
    compute_style(style, declarations, rem);
    // The view only borrows the frame's strings, so a key that outlives the frame needs its own
    // copies.
    Key key{view.parent, view.states, n.tag, n.id, n.classes, n.inline_style};
    return current_.emplace(std::move(key), Kept{next_number_++, std::move(style)}).first->second;
}

}  // namespace ui::components
