/*
 * Turns an entry source and the modules its loader supplies into either a runnable VM or a list of
 * test functions. Both public paths go through one build step, which keeps sources, diagnostics
 * and unit together, since locations in the diagnostics and tests can only be resolved against the
 * sources of that same build. The test path also passes a visitor that gathers test items during
 * compilation, then places, sorts and deduplicates them.
 */
#include "mod_runtime/compile.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "rune/render_diagnostics.h"

namespace mod_runtime {
namespace {

struct Build {
    rune::Sources sources;
    std::string diagnostics;
    std::shared_ptr<const rune::Unit> unit;
};

base::Result<Build> build(const rune::Context& context, rune::Source entry, rune::compiler::ModuleLoader* loader,
                          rune::compiler::CompileVisitor* visitor) {
    Build out;
    out.sources.add(std::move(entry));
    rune::Diagnostics diagnostics;
    auto unit = rune::compiler::compile(out.sources, context, diagnostics, loader, visitor);
    // Rendered before the result is checked, so the same text serves as warnings on success and as
    // the detail under the error sentence on failure.
    out.diagnostics = base::to_valid_utf8(rune::render_diagnostics(diagnostics, out.sources));
    if (!unit) return base::fail(fmt::format("{}\n{}", unit.error(), out.diagnostics));
    out.unit = std::move(*unit);
    return out;
}

// Paths compare component by component; a test without a path comes first.
bool path_before(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    // Two missing paths give false both ways and so count as equal, which leaves the order to the
    // line numbers.
    if (!a || !b) return !a && b;
    return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end());
}

}  // namespace

std::expected<rune::Source, std::string> ModSourcesLoader::load(const std::optional<std::filesystem::path>& root,
                                                                std::span<const std::string> item, rune::Span) {
    return load_module(sources_, root.value_or(std::filesystem::path()), item);
}

void TestCollector::register_item(const rune::ItemInfo& item) {
    if (!item.is_test) return;
    std::string name;
    // The separator goes in only once the name has text: parts "a", "b" give "a::b".
    for (const std::string& part : item.path) name += (name.empty() ? "" : "::") + part;
    entries_.push_back({std::move(name), item.hash,
                        item.location.known() ? std::optional(item.location) : std::nullopt});
}

base::Result<CompiledMod> compile(const std::shared_ptr<const rune::Context>& context, rune::Source entry,
                                  rune::compiler::ModuleLoader* loader) {
    Build built = TRY(build(*context, std::move(entry), loader, nullptr));
    return CompiledMod{std::move(built.diagnostics), std::make_unique<rune::Vm>(context, built.unit),
                       std::move(built.sources)};
}

base::Result<CompiledTests> compile_with_tests(const rune::Context& context, rune::Source entry,
                                               rune::compiler::ModuleLoader* loader) {
    TestCollector collector;
    Build built = TRY(build(context, std::move(entry), loader, &collector));
    std::vector<TestFunction> tests;
    for (const TestCollector::Entry& e : collector.entries()) {
        TestFunction test{e.name, std::nullopt, e.hash, 0};
        if (e.location && e.location->source < built.sources.size()) {
            const rune::Source& source = built.sources[e.location->source];
            test.path = source.path();
            test.line = source.line_of(e.location->start) + 1;
        }
        tests.push_back(std::move(test));
    }
    std::stable_sort(tests.begin(), tests.end(), [](const TestFunction& a, const TestFunction& b) {
        if (path_before(a.path, b.path)) return true;
        if (path_before(b.path, a.path)) return false;
        return a.line < b.line;
    });
    // std::unique compares neighbours only, so it has to run after the sort, which puts entries of
    // equal path and line next to each other; the first of a run with equal hashes stays.
    tests.erase(std::unique(tests.begin(), tests.end(),
                            [](const TestFunction& a, const TestFunction& b) { return a.hash == b.hash; }),
                tests.end());
    return CompiledTests{std::move(tests), std::move(built.diagnostics), std::move(built.unit),
                         std::make_shared<const rune::Sources>(std::move(built.sources))};
}

}  // namespace mod_runtime
