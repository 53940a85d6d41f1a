// Fuzz target over the whole script engine: any bytes must parse and compile to a unit or
// to diagnostics, and a unit's `main` must run to a value, an error or the end of a small
// instruction budget. No crash, no hang, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rune/budget.h"
#include "rune/compiler/compile.h"
#include "rune/hash.h"
#include "rune/memory.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace {

// Scripts here cannot reach the disk: every `mod x;` is a missing file.
class NoFiles : public rune::compiler::ModuleLoader {
public:
    std::expected<rune::Source, std::string> load(const std::optional<std::filesystem::path>&,
                                                  std::span<const std::string>, rune::Span) override {
        return std::unexpected(std::string("no module files while fuzzing"));
    }
};

class Discard : public rune::OutputSink {
public:
    void write(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<const rune::Context> context = rune::Context::with_std();
    rune::Sources sources;
    sources.add(rune::Source("fuzz.rn", std::string(reinterpret_cast<const char*>(data), size)));
    rune::Diagnostics diagnostics;
    NoFiles loader;
    auto unit = rune::compiler::compile(sources, *context, diagnostics, &loader);
    (void)rune::render_diagnostics(diagnostics, sources);
    if (!unit) return 0;
    rune::budget::Scope instructions(100'000);
    rune::memory::Scope bytes(64 << 20);
    rune::Vm vm(context, *unit);
    vm.set_output(std::make_shared<Discard>());
    (void)vm.call(rune::hash_path({"main"}), {}, "main");
    return 0;
}
