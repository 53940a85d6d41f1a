// BM_ShowScreensFrame: a GUI frame that shows one open screen of 1,011 elements (a column of
// 10 cards of 10 rows of 9 widgets, with words) styled by the built-in sheet and 200 rules of
// tag, class, id, pseudo-class, child and descendant selectors: snapshot, cascade, layout,
// painting with interaction, and write-back. BM_ShowScreensFrameWithANewText: the same with
// one text changed every frame, so the screen is laid out again. BM_EmptyGuiFrame: the same
// frame without the screen, the toolkit's own cost. BM_SnapshotAndCascade: the snapshot and
// the cascade alone, the cascade's share of the frame, with the styles kept from frame to
// frame; BM_SnapshotAndFullCascade: the same with every style computed anew. The program
// first checks that a frame writes a box back to every element.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "engine/world/native_handles.h"
#include "engine/world/screens.h"
#include "engine/world/world.h"
#include "screen_rules.h"
#include "scripting/context.h"
#include "ui/components/gui_theme.h"
#include "ui/components/inline_styles.h"
#include "ui/components/show_screens.h"
#include "ui/components/style_cache.h"
#include "ui/gui/context.h"

namespace {

using engine::world::Element;
using engine::world::Screen;

constexpr ui::components::Rect kViewport{0, 0, 1280, 720};

struct Bench {
    Bench() {
        auto built = scripting::build_context(std::make_shared<scripting::OutputCapture>());
        if (!built) std::abort();
        context = *built;
        element_type = context->native_type<Element>();
        Screen screen = engine::world::make_screen("big", {}, element_type);
        screen.open = true;
        ui::components::css::clone_rules(ui::components::css::parse_stylesheet(screen_rules_text()).rules, screen.sheet);
        auto shared = engine::world::new_native(context->native_type<Screen>(), std::move(screen));
        if (!shared) std::abort();
        world.screens.push_back({"big", 0, *shared});
        root = (*shared->try_read())->root;
        const char* widgets[] = {"button", "text", "chip", "input", "toggle", "heading", "spacer", "button", "text"};
        int n = 0;
        const rune::Value column = add(root, "column", "", n++);
        for (int c = 0; c < 10; ++c) {
            const rune::Value card = add(column, "card", "", n++);
            for (int r = 0; r < 10; ++r) {
                const rune::Value row = add(card, "row", "", n++);
                for (int w = 0; w < 9; ++w) {
                    const rune::Value e = add(row, widgets[w], fmt::format("Item {} of {}", w, r), n++);
                    if (w == 0) (*engine::world::write_object<Element>(e))->class_list += " primary";
                    if (w == 4) (*engine::world::write_object<Element>(e))->checked = true;
                }
            }
        }
    }

    rune::Value add(const rune::Value& parent, const char* tag, std::string text, int n) {
        Element e = engine::world::new_element(tag, std::move(text));
        e.class_list = fmt::format("c{}", n % 50);
        auto shared = rune::Shared<Element>::make(element_type, std::move(e));
        (*engine::world::write_object<Element>(parent))->children.push_back(shared);
        return shared.value();
    }

    void frame(bool screens) {
        time += 1.0 / 60;
        gui.run({1280, 720, 1, time, {}}, [&] {
            if (screens) ui::components::show_screens(gui, world, kViewport, kViewport);
        });
    }

    scripting::ScriptContext context;
    engine::world::NativeTypeRef element_type;
    engine::world::World world;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    rune::Value root;
    double time = 0;
};

Bench& bench() {
    static Bench b;
    return b;
}

// Every button got a box: the frame really ran to write-back.
bool all_written(const rune::Value& value) {
    const auto e = engine::world::read_object<Element>(value);
    if (!e || ((*e)->tag == "button" && !((*e)->width > 0))) return false;
    for (const auto& child : (*e)->children)
        if (!all_written(child.value())) return false;
    return true;
}

void BM_ShowScreensFrame(benchmark::State& state) {
    Bench& b = bench();
    b.frame(true);
    if (!all_written(b.root)) state.SkipWithError("an element got no box");
    for (auto _ : state) b.frame(true);
}
BENCHMARK(BM_ShowScreensFrame)->Unit(benchmark::kMillisecond);

// A frame in which one text changes, as a score or a clock does: the styles are kept, the
// whole screen is laid out again and one text is measured anew.
void BM_ShowScreensFrameWithANewText(benchmark::State& state) {
    Bench& b = bench();
    rune::Value text = b.root;  // the first row's "text" element: column, card, row, then its second child
    for (std::size_t k : {0, 0, 0, 1}) text = (*engine::world::read_object<Element>(text))->children.at(k).value();
    static int n = 0;  // a text no earlier run has shown
    for (auto _ : state) {
        (*engine::world::write_object<Element>(text))->text = fmt::format("Score {}", n++);
        b.frame(true);
    }
}
BENCHMARK(BM_ShowScreensFrameWithANewText)->Unit(benchmark::kMillisecond);

void BM_EmptyGuiFrame(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) b.frame(false);
}
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMillisecond);

// The snapshot and the cascade of one frame; `kept` reuses one style cache across frames as the
// screen pipeline does, else every frame styles all nodes anew (a screen's first frame).
void snapshot_and_cascade(benchmark::State& state, bool kept) {
    Bench& b = bench();
    const auto screen = b.world.screens[0].screen.try_read();
    const std::vector<engine::world::css::CssRule> sheet = (*screen)->sheet;
    const rune::Value root = (*screen)->root;
    ui::components::StyleCache cache;
    for (auto _ : state) {
        ui::components::ScreenFrame f;
        engine::world::snapshot_elements(f.nodes, root, std::nullopt, 0, 1);
        ui::components::read_inline_styles(f.nodes);
        if (!kept) cache = {};
        cache.style_frame(f, sheet, {1280, 720, false}, {0, 0, 0, 0});
        benchmark::DoNotOptimize(f.styles.data());
    }
}

void BM_SnapshotAndCascade(benchmark::State& state) { snapshot_and_cascade(state, true); }
BENCHMARK(BM_SnapshotAndCascade)->Unit(benchmark::kMillisecond);

void BM_SnapshotAndFullCascade(benchmark::State& state) { snapshot_and_cascade(state, false); }
BENCHMARK(BM_SnapshotAndFullCascade)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
