#pragma once
// Compiling a mod: the entry source (index 0) and every file module the compiler asks the
// loader for, against the shared script context, into one build with its warnings, or one
// error text whose first line is the engine's build-failure sentence.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "rune/compiler/compile.h"
#include "rune/context.h"
#include "rune/source.h"
#include "rune/unit.h"
#include "rune/vm.h"
#include "mod_runtime/mod_sources.h"

namespace mod_runtime {

struct CompiledMod {
    std::string diagnostics;          // the build's warnings; empty when there are none
    std::unique_ptr<rune::Vm> vm;     // over the shared context and the unit
    rune::Sources sources;            // entry first, then modules in load order
};

struct TestFunction {
    std::string name;  // item path joined with "::"
    std::optional<std::filesystem::path> path;
    rune::Hash hash = 0;
    uint32_t line = 0;  // 1-based; 0 when unknown
};

struct CompiledTests {
    std::vector<TestFunction> tests;  // by path (pathless first), then line
    std::string diagnostics;
    std::shared_ptr<const rune::Unit> unit;
    std::shared_ptr<const rune::Sources> sources;
};

// The compiler's view of a mod's `ModSources`.
class ModSourcesLoader : public rune::compiler::ModuleLoader {
public:
    explicit ModSourcesLoader(const ModSources& sources) : sources_(sources) {}
    std::expected<rune::Source, std::string> load(const std::optional<std::filesystem::path>& root,
                                                  std::span<const std::string> item, rune::Span span) override;

private:
    const ModSources& sources_;
};

// Lists the functions marked #[test] among the items the compiler registers.
class TestCollector : public rune::compiler::CompileVisitor {
public:
    struct Entry {
        std::string name;
        rune::Hash hash;
        std::optional<rune::DebugEntry> location;
    };
    void register_item(const rune::ItemInfo& item) override;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// `context` is shared by every running mod; the build keeps a handle to it in its VM.
base::Result<CompiledMod> compile(const std::shared_ptr<const rune::Context>& context, rune::Source entry,
                                  rune::compiler::ModuleLoader* loader);
base::Result<CompiledTests> compile_with_tests(const rune::Context& context, rune::Source entry,
                                               rune::compiler::ModuleLoader* loader);

}  // namespace mod_runtime
