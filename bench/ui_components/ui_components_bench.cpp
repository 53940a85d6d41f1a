// BM_StyleTree: matching and computing the style of every node of a 1,000-node screen with the
// built-in sheet plus 200 rules. BM_LayoutScreen: laying that screen out with wrapping rows and
// the fixed-advance test font. BM_SelectorMemo* / BM_SelectorBacktracking*: a descendant selector
// that almost matches a deep chain (every compound but the leftmost finds ancestors), answered by
// the cascade's memoised matcher and by plain backtracking, which tries every combination of
// ancestors; the 32-compound backtracking peer stops after a budget of compound tests and
// reports how far it got. BM_ParseAtStatements: a stylesheet of a million at-statements.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fastest_run_reporter.h"
#include "fixed_advance_font.h"
#include "screen_rules.h"
#include "ui/components/cascade.h"
#include "ui/components/css.h"
#include "ui/components/default_stylesheet.h"
#include "ui/components/layout.h"

namespace {

using engine::world::ComponentNode;

// Measures styling, layout, selector matching and stylesheet parsing on data generated in memory.
// screen_tree() and screen_rules() feed two benchmarks: BM_StyleTree times the cascade over them,
// while BM_LayoutScreen styles the tree once beforehand and times the layout alone. The selector
// pairs give the same deep chain to the cascade's matcher and to Backtracker. main runs
// same_answers() before any benchmark and exits with 1 if the two matchers differ; otherwise it
// prints the fastest CPU times beside their goals.
constexpr ui::components::MediaContext kMedia{1280, 720, false};

// column > 10 cards > 10 rows > 9 widgets each: 1,011 nodes.
std::vector<ComponentNode> screen_tree() {
    // A parent is appended before its children, so its index is the smaller one. Both styling
    // loops depend on this: they read styles[parent] while the vector is still being filled. The
    // count is 1 + 10 + 100 + 900 = 1,011.
    std::vector<ComponentNode> nodes;
    // Returns an index and not a reference, because a later push_back may move the nodes. The size
    // read for the class is the new node's own index, so node 57 gets class c7.
    const auto add = [&](const char* tag, std::optional<size_t> parent, size_t index, size_t count) {
        ComponentNode n;
        n.tag = tag;
        n.parent = parent;
        n.sibling_index = index;
        n.sibling_count = count;
        n.classes = {fmt::format("c{}", nodes.size() % 50)};
        nodes.push_back(std::move(n));
        return nodes.size() - 1;
    };
    const char* widgets[] = {"button", "text", "chip", "input", "toggle", "heading", "spacer", "button", "text"};
    const size_t root = add("column", std::nullopt, 0, 1);
    for (size_t c = 0; c < 10; ++c) {
        const size_t card = add("card", root, c, 10);
        for (size_t r = 0; r < 10; ++r) {
            const size_t row = add("row", card, r, 10);
            for (size_t w = 0; w < 9; ++w) {
                const size_t i = add(widgets[w], row, w, 9);
                // The first widget of each row, a button, gets a second class, and the fifth, a
                // toggle, is checked.
                if (w == 0) nodes[i].classes.push_back("primary");
                if (w == 4) nodes[i].checked = true;
            }
        }
    }
    // Node 5 is the chip in the first row of the first card (0 column, 1 card, 2 row, 3 button, 4
    // text). Its class is c5, so it meets the generated rule "card > row .c5:hover".
    nodes[5].hovered = true;
    return nodes;
}

std::vector<engine::world::css::CssRule> screen_rules() {
    const std::string text = screen_rules_text();
    std::vector<engine::world::css::CssRule> rules;
    // The built-in rules go in first, so the 200 generated ones stand later in the sheet, where
    // CSS lets them win between equal selectors.
    ui::components::css::clone_rules(ui::components::default_stylesheet(), rules);
    ui::components::css::clone_rules(ui::components::css::parse_stylesheet(text).rules, rules);
    return rules;
}

void BM_StyleTree(benchmark::State& state) {
    const std::vector<ComponentNode> nodes = screen_tree();
    const std::vector<engine::world::css::CssRule> rules = screen_rules();
    std::vector<ui::components::ComputedStyle> styles;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations do not pay for growing it
        // again.
        styles.clear();
        float rem = 16;
        for (size_t i = 0; i < nodes.size(); ++i) {
            ui::components::ComputedStyle s = nodes[i].parent ? ui::components::inherited_style(styles[*nodes[i].parent])
                                                          : ui::components::initial_style();
            ui::components::compute_style(s, ui::components::matching_declarations(rules, nodes, i, kMedia), rem);
            // The root is computed with rem = 16; from then on rem is the root's own font size, so
            // this must happen before node 1 is styled.
            if (i == 0) rem = s.font_size;
            styles.push_back(std::move(s));
        }
        benchmark::DoNotOptimize(styles.data());
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
}

// The styled screen tree with wrapping rows and a few words in every widget, laid out in a
// 1280 x 720 viewport with the fixed-advance test font; a fresh cache every frame.
void BM_LayoutScreen(benchmark::State& state) {
    const std::vector<ComponentNode> nodes = screen_tree();
    const std::vector<engine::world::css::CssRule> rules = screen_rules();
    std::vector<ui::components::ComputedStyle> styles;
    std::vector<std::vector<size_t>> children(nodes.size());
    std::vector<ui::components::NodeContent> contents;
    const std::string words = "Play the next level now";
    for (size_t i = 0; i < nodes.size(); ++i) {
        ui::components::ComputedStyle s = nodes[i].parent ? ui::components::inherited_style(styles[*nodes[i].parent])
                                                      : ui::components::initial_style();
        ui::components::compute_style(s, ui::components::matching_declarations(rules, nodes, i, kMedia), 16);
        // Set after compute_style, so it holds whatever the rules say about wrapping.
        if (nodes[i].tag == "row") s.wrap = true;
        styles.push_back(std::move(s));
        if (nodes[i].parent) children[*nodes[i].parent].push_back(i);
        // A spacer has no children either, but it carries no text, so it goes in as an empty
        // container.
        const bool leaf = nodes[i].tag != "column" && nodes[i].tag != "card" && nodes[i].tag != "row" && nodes[i].tag != "spacer";
        // Texts are 5 to 23 characters long, and 23 is the whole phrase. Node 5 gets 10
        // characters, "Play the n".
        contents.push_back(leaf ? ui::components::NodeContent::of_text(std::string_view(words).substr(0, 5 + i % 19))
                                : ui::components::NodeContent::container());
    }
    std::vector<ui::components::Rect> border(nodes.size()), content(nodes.size());
    std::vector<float> heights(nodes.size());
    double hits = 0, requests = 0;
    for (auto _ : state) {
        // The output vectors are allocated once and reset for every frame, so no frame starts from
        // the rectangles of the one before.
        std::fill(border.begin(), border.end(), ui::components::Rect::empty());
        std::fill(content.begin(), content.end(), ui::components::Rect::empty());
        std::fill(heights.begin(), heights.end(), 0.0f);
        ui::components::layout::LayoutContext context{styles, children, contents, border, content, heights, fixed_advance_text, {}, 0, 0};
        ui::components::layout::layout_node(context, 0, false, 1280, false, 720, 1280, 720, ui::components::layout::Point{0, 0});
        hits = static_cast<double>(context.cache_hits);
        // Counts each cache entry as one request that missed: 300 hits and 900 entries would give
        // 1,200 requests and a rate of 0.25.
        requests = hits + static_cast<double>(context.cache.size());
        benchmark::DoNotOptimize(border.data());
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
    state.counters["cache_hit_rate"] = requests > 0 ? hits / requests : 0;
}

// A chain of `depth` nodes of class "a"; the selector is ".b" followed by `compounds - 1`
// compounds ".a", and no node has class "b".
struct DeepCase {
    std::vector<ComponentNode> nodes;
    engine::world::css::Selector selector;
};

DeepCase deep_case(size_t depth, size_t compounds) {
    DeepCase c;
    c.nodes.resize(depth);
    // Node 0 is the root and each later node is the child of the one before, so the last node has
    // depth - 1 ancestors.
    for (size_t i = 0; i < depth; ++i) {
        c.nodes[i].tag = "row";
        c.nodes[i].classes = {"a"};
        if (i > 0) c.nodes[i].parent = i - 1;
    }
    std::string text = ".b";
    // `compounds` counts the leading ".b" too: 4 gives ".b .a .a .a", and 1 gives ".b" alone.
    for (size_t i = 1; i < compounds; ++i) text += " .a";
    c.selector = *ui::components::css::parse_selector(text);
    return c;
}

// Backtracking as the matching rule reads, with a budget of compound tests.
struct Backtracker {
    const std::vector<ComponentNode>& nodes;
    long budget;
    // Tells whether the first `count` compounds can be placed on ancestors of `index`, working
    // from right to left. The compound for the node itself is not tested here, so callers pass the
    // number of compounds less one.
    bool matches(const engine::world::css::CompoundSelector* c, size_t count, size_t index) {
        if (count == 0) return true;
        // When the rest of the selector fails above one ancestor, the loop goes on to the next,
        // and that is what multiplies the work. On the 256-node chain, 4 compounds cost 255 +
        // 32,385 + 2,731,135 = 2,763,775 tests, well within the budget of 20 million.
        for (std::optional<size_t> a = nodes[index].parent; a; a = nodes[*a].parent) {
            // Once the budget is below zero, each caller up the recursion also stops at its next
            // test. The false returned then means "gave up", and the negative budget is what tells
            // it from a real mismatch.
            if (--budget < 0) return false;
            if (ui::components::compound_matches(c[count - 1], nodes, *a) && matches(c, count - 1, *a)) return true;
            // A compound tied by ">" may sit on the direct parent alone, so the walk ends after
            // one step.
            if (c[count - 1].child) return false;
        }
        return false;
    }
};

// The subject is the last node, the deepest of the chain. No node has class "b", so the answer is
// false and the search has to rule out every placement.
void selector_memo(benchmark::State& state, size_t compound_count) {
    const DeepCase c = deep_case(256, compound_count);
    const auto& compounds = c.selector.compounds;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ui::components::selector_matches(compounds.data(), compounds.size() - 1, c.nodes, c.nodes.size() - 1));
}

void selector_backtracking(benchmark::State& state, size_t compound_count) {
    const DeepCase c = deep_case(256, compound_count);
    const auto& compounds = c.selector.compounds;
    constexpr long kBudget = 20'000'000;
    long left = 0;
    for (auto _ : state) {
        // Each iteration starts with a full budget, so the counters below describe one search, the
        // last, and not the sum.
        Backtracker b{c.nodes, kBudget};
        benchmark::DoNotOptimize(b.matches(compounds.data(), compounds.size() - 1, c.nodes.size() - 1));
        left = b.budget;
    }
    // A budget of exactly 0 means the search finished with its last allowed test. Giving up leaves
    // a negative number, which the next line raises to 0 so that the count stops at 20 million.
    state.counters["gave_up"] = left < 0 ? 1 : 0;
    state.counters["compound_tests"] = static_cast<double>(kBudget - std::max(left, 0L));
}


// A sheet of 1,000,000 at-statements that no brace follows, each a problem of which the sheet
// keeps 50 texts and counts the rest; goal: parsed in under 1 s.
void BM_ParseAtStatements(benchmark::State& state) {
    // Built before the timed loop: 1,000,000 times 3 bytes is about 3 MB of text.
    std::string sheet;
    for (int i = 0; i < 1'000'000; ++i) sheet += "@a;";
    for (auto _ : state) {
        const engine::world::css::Stylesheet parsed = ui::components::css::parse_stylesheet(sheet);
        benchmark::DoNotOptimize(parsed.more_errors);
    }
}

#define STYLE_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<5>)
STYLE_BENCH(BM_StyleTree);
STYLE_BENCH(BM_LayoutScreen);
// BENCHMARK takes a function of the state alone, so each compound count needs its own wrapper.
// main looks the results up by these function names, and a renamed wrapper would read as 0 there.
void BM_SelectorMemo4(benchmark::State& state) { selector_memo(state, 4); }
void BM_SelectorMemo32(benchmark::State& state) { selector_memo(state, 32); }
void BM_SelectorBacktracking4(benchmark::State& state) { selector_backtracking(state, 4); }
void BM_SelectorBacktracking32(benchmark::State& state) { selector_backtracking(state, 32); }
STYLE_BENCH(BM_SelectorMemo4);
STYLE_BENCH(BM_SelectorMemo32);
STYLE_BENCH(BM_SelectorBacktracking4);
STYLE_BENCH(BM_SelectorBacktracking32);
// One parse per repetition is long enough to time, so the iteration count is fixed at 1 and the
// fastest of three is kept.
BENCHMARK(BM_ParseAtStatements)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(keep_fastest<3>);

// Both matchers must give the same answers before their speeds mean anything.
bool same_answers() {
    for (size_t depth : {1, 2, 5, 12}) {
        // With 1 compound there is nothing to place on an ancestor, so Backtracker answers true
        // for every node; this covers the empty case.
        for (size_t compounds : {1, 2, 3, 5}) {
            DeepCase c = deep_case(depth, compounds);
            // Moves a single "b" along the chain and compares the answers for every subject node.
            // With depth 5, ".b .a .a" and the "b" on node 0, nodes 2, 3 and 4 match, while nodes
            // 0 and 1 do not.
            for (size_t b = 0; b < depth; ++b) {
                c.nodes[b].classes = {"b"};
                const auto& s = c.selector.compounds;
                // The budget is far beyond what a chain of 12 nodes can use, so a false here is a
                // real mismatch and not a search cut short.
                Backtracker peer{c.nodes, 1L << 40};
                for (size_t n = 0; n < depth; ++n)
                    if (ui::components::selector_matches(s.data(), s.size() - 1, c.nodes, n) !=
                        peer.matches(s.data(), s.size() - 1, n))
                        return false;
                // Puts "a" back before the next round, so that the chain holds one "b" at a time.
                c.nodes[b].classes = {"a"};
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!same_answers()) {
        std::fprintf(stderr, "the memoised matcher and backtracking disagree\n");
        return 1;
    }
    // The benchmarks here compute in memory without waiting for files, so the reporter keeps CPU
    // time.
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-40s %.3f ms (goal under 1.5 ms)\n", "1,011-node screen, built-in + 200 rules", reporter.time("BM_StyleTree"));
    std::printf("%-40s %.3f ms (goal under 1 ms)\n", "layout of the 1,011-node screen", reporter.time("BM_LayoutScreen"));
    std::printf("%-40s %.3f ms (goal under 1 ms)\n", "32 compounds on a 256-deep chain, memo", reporter.time("BM_SelectorMemo32"));
    std::printf("%-40s %.0f ms (goal under 1 s)\n", "1,000,000 at-statements parsed", reporter.time("BM_ParseAtStatements"));
    reporter.print_ratio("BM_SelectorBacktracking4", "BM_SelectorMemo4", "backtracking / memo, 4 compounds");
    // The 32-compound backtracking run ends at its budget, so this ratio is a lower bound on the
    // real difference.
    reporter.print_ratio("BM_SelectorBacktracking32", "BM_SelectorMemo32", "backtracking (stopped) / memo, 32");
    benchmark::Shutdown();
    return 0;
}
