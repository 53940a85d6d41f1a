/*
 * Finds the CSS declarations that apply to a node and turns them into its computed style.
 * RuleIndex is built once from the rules whose media hold; its matching method gathers candidates
 * by key, checks them with compound_matches and selector_matches, and orders the survivors by
 * specificity. matching_declarations reaches the same order by testing every rule directly.
 * compute_style then applies the ordered list, so a later declaration overrides an earlier one.
 * Results are pointers into the caller's rules, which have to outlive them.
 */
#include "ui/components/cascade.h"

#include <algorithm>

#include "ui/components/scan.h"

namespace ui::components {
namespace {

using engine::world::css::MediaFeature;

// The limits are inclusive: at a width of 600, min-width: 600 and max-width: 600 both hold. A
// square viewport counts as portrait, so exactly one orientation holds for ordinary sizes.
bool condition_holds(const engine::world::css::MediaCondition& c, const MediaContext& m) {
    switch (c.kind) {
        case MediaFeature::MinWidth: return m.width >= c.value;
        case MediaFeature::MaxWidth: return m.width <= c.value;
        case MediaFeature::MinHeight: return m.height >= c.value;
        case MediaFeature::MaxHeight: return m.height <= c.value;
        case MediaFeature::Portrait: return m.height >= m.width;
        case MediaFeature::Landscape: return m.width > m.height;
        case MediaFeature::PointerCoarse: return m.coarse;
        case MediaFeature::PointerFine: return !m.coarse;
        case MediaFeature::Never: return false;
    }
    return false;
}

// Equal texts; the length and the last byte reject most different names without a call to
// memcmp, which matters because every rule is tested against every node.
bool same(const std::string& a, const std::string& b) {
    // The empty test also guards back(), which is undefined on an empty string; two empty strings
    // compare equal.
    return a.size() == b.size() && (a.empty() || (a.back() == b.back() && a == b));
}

bool has_class(const engine::world::ComponentNode& node, const std::string& name) {
    for (const std::string& c : node.classes)
        if (same(c, name)) return true;
    return false;
}

// Reads the state the snapshot recorded on the node itself; neither ancestors nor children are
// consulted.
bool pseudo_holds(engine::world::css::PseudoClass pseudo, const engine::world::ComponentNode& node) {
    using engine::world::css::PseudoClass;
    switch (pseudo) {
        case PseudoClass::Hover: return node.hovered;
        case PseudoClass::Active: return node.pressed;
        case PseudoClass::Focus:
        case PseudoClass::FocusVisible: return node.focused;
        case PseudoClass::Checked: return node.checked;
        case PseudoClass::Disabled: return !node.enabled;
        case PseudoClass::FirstChild: return node.sibling_index == 0;
        // Adding one to the index avoids subtracting from a count of zero. An only child has index
        // 0 and count 1, so it is both first and last.
        case PseudoClass::LastChild: return node.sibling_index + 1 == node.sibling_count;
        case PseudoClass::Root: return !node.parent.has_value();
    }
    return false;
}

// Scratch for the memo table of one match; matching runs on the GUI thread only, but a
// thread-local keeps a second caller safe.
thread_local std::vector<std::size_t> chain_scratch;
// Bytes rather than bool, because the table accessor hands out references to cells and
// vector<bool> has none. Both buffers keep their capacity between matches.
thread_local std::vector<std::uint8_t> memo_scratch;

// The bare "--" counts too. compute_style stores these names in style.vars and keeps them away
// from apply_declaration.
bool is_custom_property(std::string_view name) { return name.size() > 1 && name.starts_with("--"); }

// The value with references substituted: the declaration's own text when it has none.
bool substituted(const engine::world::css::Declaration& d, const VarMap& vars, std::string& scratch, std::string_view& out) {
    if (d.value.find("var(") == std::string::npos) {
        out = d.value;
        return true;
    }
    auto value = css::substitute_vars(d.value, vars);
    // The text outgrew the limit, so the caller skips this declaration and whatever an earlier one
    // set stays in force.
    if (!value) return false;
    // The result now views scratch, so it is valid only until the next call that reuses the same
    // buffer.
    scratch = std::move(*value);
    out = scratch;
    return true;
}

}  // namespace

// Sums over the whole selector, ancestors included: "#menu li.item:hover" gives 1 id, 2 classes
// and 1 tag. A "*" sets no field and so adds nothing.
Specificity specificity(const engine::world::css::Selector& selector) {
    Specificity s;
    for (const engine::world::css::CompoundSelector& c : selector.compounds) {
        s.ids += c.id.has_value();
        s.classes += static_cast<std::uint32_t>(c.classes.size() + c.pseudos.size());
        s.tags += c.tag.has_value();
    }
    return s;
}

// The list is an "or" of queries and each query an "and" of conditions. A query without conditions
// holds, since all_of is true on an empty range.
bool media_holds(const std::vector<engine::world::css::MediaQuery>& media, const MediaContext& context) {
    if (media.empty()) return true;
    return std::any_of(media.begin(), media.end(), [&](const engine::world::css::MediaQuery& q) {
        return std::all_of(q.conditions.begin(), q.conditions.end(),
                           [&](const engine::world::css::MediaCondition& c) { return condition_holds(c, context); });
    });
}

// A compound with no parts, which is what "*" parses to, matches every node. The index must lie
// within the snapshot.
bool compound_matches(const engine::world::css::CompoundSelector& c, std::span<const engine::world::ComponentNode> nodes, size_t index) {
    // Cheapest tests first: states are flags, names need comparisons.
    const engine::world::ComponentNode& node = nodes[index];
    for (engine::world::css::PseudoClass pseudo : c.pseudos)
        if (!pseudo_holds(pseudo, node)) return false;
    // The comparison is exact: parse_compound stores tags in lower case but leaves ids and classes
    // as written.
    if (c.tag && !same(*c.tag, node.tag)) return false;
    if (c.id && !same(*c.id, node.id)) return false;
    for (const std::string& name : c.classes)
        if (!has_class(node, name)) return false;
    return true;
}

// With a_1 .. a_D the ancestors of the node (a_1 its parent), M(k, j) says whether
// compounds[0 .. k) match with compound k-1 at a_j or, through a descendant combinator,
// at an ancestor above it:
//   M(k, j) = (c[k-1] matches a_j and (k == 1 or M(k-1, j+1))) or (not c[k-1].child and M(k, j+1))
// Filling the table from the root down costs D x count compound tests at most, where
// backtracking from the node upward can try the same ancestor for the same compound again and again.
bool selector_matches(const engine::world::css::CompoundSelector* compounds, size_t count, std::span<const engine::world::ComponentNode> nodes,
                      size_t index) {
    // The count leaves out the subject, the last compound, which callers test beforehand. Zero
    // therefore means a selector with no ancestor part.
    if (count == 0) return true;
    if (!nodes[index].parent) return false;
    // One ancestor compound needs no table: walk upward to the first match, or give up after the
    // parent when the compound is tied to its child by ">".
    if (count == 1) {
        for (std::optional<size_t> a = nodes[index].parent; a; a = nodes[*a].parent) {
            if (compound_matches(compounds[0], nodes, *a)) return true;
            if (compounds[0].child) return false;
        }
        return false;
    }
    std::vector<size_t>& chain = chain_scratch;
    chain.clear();
    // A cycle cannot occur in a snapshot, but a bound keeps a broken list from looping.
    for (std::optional<size_t> a = nodes[index].parent; a && chain.size() <= nodes.size(); a = nodes[*a].parent)
        chain.push_back(*a);
    // chain[0] is the parent and chain[depth - 1] the topmost ancestor. Each compound needs an
    // ancestor of its own, so fewer ancestors than compounds cannot match.
    const size_t depth = chain.size();
    if (depth < count) return false;
    // memo[j * (count + 1) + k] = M(k, j); row `depth` (above the root) is all false.
    std::vector<std::uint8_t>& memo = memo_scratch;
    // The assign also wipes the previous match's results. Three ancestors and two compounds take 4
    // x 3 = 12 cells, the extra row letting j + 1 be read at the top.
    memo.assign((depth + 1) * (count + 1), 0);
    const auto m = [&](size_t k, size_t j) -> std::uint8_t& { return memo[j * (count + 1) + k]; };
    // Row j reads only row j + 1, hence the walk from the root down. For "a > b c" with ancestors
    // x, b, a from the parent up: M(1, 2) holds at a, M(2, 1) at b because of it, and M(2, 0)
    // inherits that past x because b isn't a child compound.
    for (size_t j = depth; j-- > 0;) {
        for (size_t k = 1; k <= count; ++k) {
            const engine::world::css::CompoundSelector& c = compounds[k - 1];
            bool holds = false;
            // The table lookup comes first so that a compound is compared only when everything to
            // its left already matched. Column 0 is never filled, which is why k == 1 is a case of
            // its own.
            if ((k == 1 || m(k - 1, j + 1)) && compound_matches(c, nodes, chain[j])) holds = true;
            else if (!c.child) holds = m(k, j + 1);
            m(k, j) = holds;
        }
    }
    return m(count, 0);
}

std::vector<const engine::world::css::Declaration*> matching_declarations(std::span<const engine::world::css::CssRule> rules,
                                                                          std::span<const engine::world::ComponentNode> nodes, size_t index,
                                                                          const MediaContext& context) {
    return matching_declarations(rules, {}, nodes, index, context);
}

// Rules are numbered across both lists, so a later rule of equal specificity stays later.
std::vector<const engine::world::css::Declaration*> matching_declarations(std::span<const engine::world::css::CssRule> first,
                                                           std::span<const engine::world::css::CssRule> then,
                                                           std::span<const engine::world::ComponentNode> nodes, size_t index,
                                                           const MediaContext& context) {
    struct Entry {
        const engine::world::css::CssRule* rule;
        Specificity specificity;
    };
    std::vector<Entry> entries;
    const auto visit = [&](const engine::world::css::CssRule& rule) {
        if (!rule.media.empty() && !media_holds(rule.media, context)) return;
        // A rule is entered once however many of its selectors match, with the strongest of them:
        // for "#a, .b" on a node matching both, the id decides.
        std::optional<Specificity> best;
        for (const engine::world::css::Selector& selector : rule.selectors) {
            const auto& c = selector.compounds;
            // The subject is tested before the ancestors, since it rejects most rules without
            // walking up the tree.
            if (c.empty() || !compound_matches(c.back(), nodes, index)) continue;
            if (!selector_matches(c.data(), c.size() - 1, nodes, index)) continue;
            const Specificity s = specificity(selector);
            if (!best || *best < s) best = s;
        }
        if (best) entries.push_back({&rule, *best});
    };
    for (const engine::world::css::CssRule& rule : first) visit(rule);
    for (const engine::world::css::CssRule& rule : then) visit(rule);
    // Ascending, so the strongest rule comes last and overrides when applied. Stability keeps
    // rules of equal specificity in source order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.specificity < b.specificity; });
    std::vector<const engine::world::css::Declaration*> out;
    for (const Entry& e : entries)
        for (const engine::world::css::Declaration& d : e.rule->declarations) out.push_back(&d);
    return out;
}

// Media queries are settled here, so an index is good for one context only; a changed viewport or
// pointer needs a new one. It stores pointers to the rules, which must stay in place while it is
// used.
RuleIndex::RuleIndex(std::span<const engine::world::css::CssRule> first, std::span<const engine::world::css::CssRule> then,
                     const MediaContext& context) {
    for (std::span<const engine::world::css::CssRule> list : {first, then})
        for (const engine::world::css::CssRule& rule : list) {
            if (!rule.media.empty() && !media_holds(rule.media, context)) continue;
            const auto r = static_cast<std::uint32_t>(rules_.size());
            rules_.push_back(&rule);
            for (std::uint32_t k = 0; k < rule.selectors.size(); ++k) {
                const auto& compounds = rule.selectors[k].compounds;
                // Leaving out empty selectors lets matching call back() on a candidate's compounds
                // without a check.
                if (compounds.empty()) continue;
                const engine::world::css::CompoundSelector& subject = compounds.back();
                const Candidate c{r, k};
                // Each selector is filed under a single key: "li.item.big#x" goes under the id x,
                // ".item.big" under item. A node that could match must carry that key, so no match
                // is lost.
                if (subject.id) by_id_[*subject.id].push_back(c);
                else if (!subject.classes.empty()) by_class_[subject.classes.front()].push_back(c);
                else if (subject.tag) by_tag_[*subject.tag].push_back(c);
                else universal_.push_back(c);
            }
        }
}

// candidates(node) = universal + by_id[id] + by_class[each class] + by_tag[tag], by rule order
std::vector<const engine::world::css::Declaration*> RuleIndex::matching(std::span<const engine::world::ComponentNode> nodes, size_t index) const {
    const engine::world::ComponentNode& node = nodes[index];
    // The buffer is reused between calls on a thread; the assign below replaces what the last node
    // left in it.
    thread_local std::vector<Candidate> candidates;
    candidates.assign(universal_.begin(), universal_.end());
    const auto take = [&](const auto& map, const std::string& key) {
        if (auto it = map.find(key); it != map.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    if (!node.id.empty()) take(by_id_, node.id);
    for (const std::string& c : node.classes) take(by_class_, c);
    take(by_tag_, node.tag);
    // Sorting brings a rule's candidates together and puts duplicates side by side; the grouping
    // loop below relies on both.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.rule != b.rule ? a.rule < b.rule : a.selector < b.selector;
    });
    struct Entry {
        std::uint32_t rule;
        Specificity specificity;
    };
    std::vector<Entry> entries;
    // The index advances only in the inner loop, which consumes at least one candidate of rule r
    // each time.
    for (std::size_t i = 0; i < candidates.size();) {
        const std::uint32_t r = candidates[i].rule;
        std::optional<Specificity> best;
        // Stands for no selector seen yet in this rule.
        std::uint32_t last = UINT32_MAX;
        for (; i < candidates.size() && candidates[i].rule == r; ++i) {
            // A node with a repeated class meets the same selector twice.
            if (candidates[i].selector == last) continue;
            last = candidates[i].selector;
            const engine::world::css::Selector& selector = rules_[r]->selectors[last];
            const auto& c = selector.compounds;
            // The key covered just one part of the subject, so the full compound still has to be
            // tested.
            if (!compound_matches(c.back(), nodes, index)) continue;
            if (!selector_matches(c.data(), c.size() - 1, nodes, index)) continue;
            const Specificity s = specificity(selector);
            if (!best || *best < s) best = s;
        }
        if (best) entries.push_back({r, *best});
    }
    // Entries are already in rule order, so a stable sort settles ties in favour of the later
    // rule, as matching_declarations does.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.specificity < b.specificity; });
    std::vector<const engine::world::css::Declaration*> out;
    for (const Entry& e : entries)
        for (const engine::world::css::Declaration& d : rules_[e.rule]->declarations) out.push_back(&d);
    return out;
}

void compute_style(ComputedStyle& style, std::span<const engine::world::css::Declaration* const> declarations, float rem_base) {
    std::string scratch;
    std::string_view value;
    // Custom properties resolve in list order against what style.vars holds so far. In "--a:
    // var(--b); --b: 2px", --a sees the value --b had before this pass.
    for (const engine::world::css::Declaration* d : declarations)
        if (is_custom_property(d->name) && substituted(*d, style.vars, scratch, value))
            style.vars.set(d->name, std::string(value));

    // em values never compound: every font-size reads against the size before this pass.
    const float em_base = style.font_size;
    for (const engine::world::css::Declaration* d : declarations) {
        if (d->name != "font-size" || !substituted(*d, style.vars, scratch, value)) continue;
        // An unreadable size leaves the previous one in place, and the result never drops below 1.
        // With a base of 20, "2em" followed by "1.5em" gives 30, not 60.
        if (const auto size = css::parse_length(value, em_base, rem_base)) style.font_size = std::max(*size, 1.0f);
    }

    for (const engine::world::css::Declaration* d : declarations) {
        if (is_custom_property(d->name) || d->name == "font-size") continue;
        if (!substituted(*d, style.vars, scratch, value)) continue;
        // By now the variables and the font size are final, so the declarations handled here can
        // depend on them whatever their place in the list.
        css::apply_declaration(style, d->name, scan::trim(value), rem_base);
    }
}

}  // namespace ui::components

namespace ui::components::css {

// var( name [, fallback] ): at most eight replacements, each searching from the start again.
std::optional<std::string> substitute_vars(std::string_view value, const ui::components::VarMap& vars) {
    std::string text(value);
    // The bound ends self-references: with --a set to var(--a), each round puts back the same
    // text. References still present after the eighth round stay in the result as written.
    for (int round = 0; round < 8; ++round) {
        const size_t start = text.find("var(");
        if (start == std::string::npos) break;
        const size_t open = start + 3;
        // Counting parentheses lets a fallback contain calls: in "var(--w, calc(1px + 2px))" the
        // last one closes the reference.
        int depth = 0;
        size_t close = std::string::npos;
        for (size_t i = open; i < text.size(); ++i) {
            if (text[i] == '(') ++depth;
            else if (text[i] == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        // An unclosed reference ends the work and the text is returned with it still inside.
        if (close == std::string::npos) break;
        const std::string_view inside = std::string_view(text).substr(open + 1, close - open - 1);
        // Only the first comma separates, so the fallback of "var(--f, a, b)" is "a, b". Without a
        // comma the whole inside is the name.
        const size_t comma = inside.find(',');
        const std::string_view name = ui::components::scan::trim(inside.substr(0, comma));
        // Stays empty when the name is unknown and no fallback is given, so the reference simply
        // vanishes from the value.
        std::string_view replacement;
        if (const std::string* found = vars.find(name)) replacement = *found;
        else if (comma != std::string_view::npos) replacement = ui::components::scan::trim(inside.substr(comma + 1));
        // Checked before the new text is built. For "a var(--x) b" with --x as 10px: 12 - 8 + 4 =
        // 8 characters.
        if (text.size() - (close + 1 - start) + replacement.size() > kMaxSubstitutedLength) return std::nullopt;
        // Built in a second string because a fallback is a view into text, which editing in place
        // would overwrite.
        std::string next;
        next.reserve(text.size() - (close + 1 - start) + replacement.size());
        next.append(text, 0, start);
        next += replacement;
        next.append(text, close + 1);
        text = std::move(next);
    }
    return text;
}

}  // namespace ui::components::css
