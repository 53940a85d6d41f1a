#pragma once
// The computed styles of a screen's nodes from one GUI frame to the next. A node's style
// follows from its parent's style, from what selectors can see of the node and its ancestors
// (tags, ids, classes, states, first and last places among siblings) and from its inline
// style. So a node whose parent took a kept style, and whose own such facts are those of a
// node styled in the previous frame below that same style, takes that node's style without
// matching a rule or reading a value. Most frames change nothing, and the cascade is most of
// what a frame would otherwise cost. A style is kept while some frame still asks for it (two
// frames' worth at most); all are dropped when the stylesheet, the media or the safe insets
// change.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/components/cascade.h"
#include "ui/components/screen_frame.h"

namespace ui::components {

class StyleCache {
public:
    // Styles every node of `frame`: the built-in rules, then `sheet`; the root gets the four
    // "--safe-*" properties; rem lengths resolve against the root's font size.
    void style_frame(ScreenFrame& frame, std::span<const engine::world::css::CssRule> sheet, const MediaContext& media,
                     const std::array<float, 4>& insets);
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    // A node as selectors and its style see it, below the kept style numbered `parent` (0
    // above the root). `states` holds the pseudo-class flags.
    struct NodeView {
        std::uint64_t parent;
        std::uint8_t states;
        std::string_view tag, id;
        std::span<const std::string> classes;
        std::span<const engine::world::css::Declaration> inline_style;
    };
    struct Key {
        std::uint64_t parent;
        std::uint8_t states;
        std::string tag, id;
        std::vector<std::string> classes;
        std::vector<engine::world::css::Declaration> inline_style;
        NodeView view() const { return {parent, states, tag, id, classes, inline_style}; }
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const NodeView& k) const;
        std::size_t operator()(const Key& k) const { return (*this)(k.view()); }
    };
    struct KeyEqual {
        using is_transparent = void;
        static bool same(const NodeView& a, const NodeView& b);
        static NodeView view(const NodeView& k) { return k; }
        static NodeView view(const Key& k) { return k.view(); }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return same(view(a), view(b));
        }
    };
    struct Kept {
        std::uint64_t number;  // what the children's keys name it by; never reused
        ComputedStyle style;   // before the element's own `visible` applies
    };
    using Map = std::unordered_map<Key, Kept, KeyHash, KeyEqual>;

    const Kept& find_or_compute(const ScreenFrame& frame, std::size_t index, const NodeView& view, float rem);

    // What every kept style was computed with; the sheet is a copy, which the kept rule index
    // points into.
    std::vector<engine::world::css::CssRule> sheet_;
    MediaContext media_;
    std::array<float, 4> insets_{};
    std::optional<RuleIndex> index_;
    Map current_, previous_;
    std::uint64_t next_number_ = 1;
    std::vector<std::uint64_t> numbers_;  // scratch: each node's kept style this frame
};

}  // namespace ui::components
