// Lexing and parsing a generated 512 KiB script; the goal is under 20 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "base/allocator.h"
#include "rune/lexer.h"
#include "rune/parser.h"

namespace {

// Adds whole functions until the size is reached, so the text never ends inside one and may run
// past size by part of a function. The index makes each name unique: step_0, step_1 and so on.
std::string generate_script(size_t size) {
    std::string out;
    for (int i = 0; out.size() < size; ++i) {
        // Doubled braces come out of fmt as single ones, so `${{state.frame}}` becomes
        // `${state.frame}`, while {0} becomes the index.
        out += fmt::format(R"(/// Moves actor {0} towards its target.
pub fn step_{0}(state, dt) {{
    let speed = state.speed * dt + {0}.5;
    let target = #{{ x: 1.0, "y": 2.0, z: state.z }};
    for (i, actor) in state.actors.iter().enumerate() {{
        if actor.hp <= 0 && !actor.dead {{
            actor.dead = true;
        }} else if let Some(t) = actor.target {{
            actor.pos = (actor.pos.0 + speed, actor.pos.1 - 1);
        }}
        match actor.kind {{
            Kind::Walker(n) if n > {0} => state.count += 1,
            [a, b, ..] => println!("{{}} {{}}", a, b),
            _ => {{}}
        }}
    }}
    let label = `step ${{state.frame}} of ${{state.frames * 2}}`;
    state.log.push(label);
    0..state.len()
}}

)",
                           i);
    }
    return out;
}

// Built on the first call, which both benchmarks make before their loops, so generation is not
// timed and both read the same text.
const std::string& script() {
    static const std::string text = generate_script(512 * 1024);
    return text;
}

void BM_Lex(benchmark::State& state) {
    rune::Sources sources;
    sources.add(rune::Source("bench.rn", script()));
    for (auto _ : state) {
        // New for each pass, so that messages do not pile up from one to the next.
        rune::Diagnostics diagnostics;
        benchmark::DoNotOptimize(rune::lex(sources[0], 0, diagnostics));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}

void BM_LexParse(benchmark::State& state) {
    rune::Sources sources;
    sources.add(rune::Source("bench.rn", script()));
    for (auto _ : state) {
        rune::Diagnostics diagnostics;
        // Starts from the source and not from tokens, so this time includes lexing; the difference
        // from BM_Lex is roughly the cost of parsing.
        rune::Ast ast = rune::parse_file(sources, 0, diagnostics);
        // A script with errors would time error handling instead of normal parsing, so the run is
        // reported as failed.
        if (diagnostics.has_errors()) state.SkipWithError("the generated script does not parse");
        benchmark::DoNotOptimize(ast.file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}

}  // namespace

BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexParse)->Unit(benchmark::kMillisecond);
// Measured with the allocator settings the app and the rune command run with.
int main(int argc, char** argv) {
    // Comes before the benchmarks run, so that the script text and every timed pass are allocated
    // under these settings.
    base::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
