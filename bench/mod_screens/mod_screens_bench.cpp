// BM_LoadUiFile: `Screen::load` of a file of 100 cards, each a row of a heading, 16 buttons
// and a spacer (2,000 elements, every one with an id). BM_BuildFromScript: the same tree from
// the builder methods in a script loop, its peer. BM_FindLastId: `Screen::find` of the id of
// the last element, which walks the whole tree. Each checks that its screen holds that last
// element.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "base/files.h"
#include "rune/value_helpers.h"
#include "script_world.h"

namespace {

constexpr int kCards = 100;
constexpr int kButtons = 16;
constexpr int kPerCard = 4 + kButtons;  // card, row, heading, the buttons, spacer

constexpr const char* kScript = R"(
pub fn load() { let s = ui::screen("big"); s.load("big.ui"); }
pub fn build() {
    let s = ui::screen("built");
    s.root.clear();
    for c in 0..100 {
        let card = s.root.card();
        card.id = `card${c}`;
        let row = card.row();
        row.id = `row${c}`;
        row.heading(`Card ${c}`).id = `heading${c}`;
        for b in 0..16 { row.button(`Button ${b}`).id = `button${c}_${b}`; }
        row.spacer().id = `spacer${c}`;
    }
}
pub fn find(name, id) { ui::screen(name).find(id).is_some() }
)";

std::string big_ui() {
    std::string out = "<screen id=\"big\">\n";
    for (int c = 0; c < kCards; ++c) {
        out += fmt::format("<card id=\"card{0}\"><row id=\"row{0}\"><heading id=\"heading{0}\">Card {0}</heading>", c);
        for (int b = 0; b < kButtons; ++b) out += fmt::format("<button id=\"button{}_{}\">Button {}</button>", c, b, b);
        out += fmt::format("<spacer id=\"spacer{}\"></spacer></row></card>\n", c);
    }
    return out + "</screen>\n";
}

// A mod folder holding the big file, and the script.
struct Fixture : ScriptWorld {
    Fixture() : ScriptWorld(kScript) {
        if (!base::write_file_atomic(folder() / "big.ui", big_ui())) std::abort();
    }
    bool finds(std::string_view screen, std::string_view id) {
        return call("find", {rune::make_string(std::string(screen)), rune::make_string(std::string(id))}).as_bool();
    }
};

const std::string kLastId = fmt::format("spacer{}", kCards - 1);

void BM_LoadUiFile(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) fixture.call("load");
    if (!fixture.finds("big", kLastId)) state.SkipWithError("the loaded screen lacks its last element");
    state.counters["elements"] = kCards * kPerCard;
}
BENCHMARK(BM_LoadUiFile)->Unit(benchmark::kMillisecond);

void BM_BuildFromScript(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) fixture.call("build");
    if (!fixture.finds("built", kLastId)) state.SkipWithError("the built screen lacks its last element");
    state.counters["elements"] = kCards * kPerCard;
}
BENCHMARK(BM_BuildFromScript)->Unit(benchmark::kMillisecond);

void BM_FindLastId(benchmark::State& state) {
    Fixture fixture;
    fixture.call("load");
    for (auto _ : state) benchmark::DoNotOptimize(fixture.finds("big", kLastId));
    state.counters["elements"] = kCards * kPerCard;
}
BENCHMARK(BM_FindLastId)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
