#pragma once
// Compiles script texts and runs their functions, for the compiler tests.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "rune/budget.h"
#include "rune/compiler/compile.h"
#include "rune/value_format.h"
#include "rune/vm.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace rune::testing {

// Serves file modules from memory, keyed by the module path joined with "::".
class MemoryLoader : public compiler::ModuleLoader {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::expected<Source, std::string> load(const std::optional<std::filesystem::path>&, std::span<const std::string> item,
                                            Span) override {
        std::string key;
        for (const auto& p : item) key += (key.empty() ? "" : "::") + p;
        asked.push_back(key);
        auto it = files.find(key);
        if (it == files.end()) return std::unexpected("file not found: " + key);
        return Source(key + ".rn", it->second, std::filesystem::path(key + ".rn"));
    }
};

struct Built {
    Sources sources;
    Diagnostics diagnostics;
    std::expected<std::shared_ptr<const Unit>, std::string> unit = std::unexpected(std::string());

    // The first error's text, or "" when the build has none.
    std::string first_error() const {
        for (const auto& d : diagnostics.list())
            if (d.severity == Severity::Error) return d.message;
        return {};
    }
    // The source text under the first error's span.
    std::string_view first_error_text() const {
        for (const auto& d : diagnostics.list())
            if (d.severity == Severity::Error) return sources[d.source].text().substr(d.span.start, d.span.size());
        return {};
    }
};

inline std::unique_ptr<Built> build(std::string text, compiler::ModuleLoader* loader = nullptr, compiler::CompileVisitor* visitor = nullptr) {
    auto b = std::make_unique<Built>();
    b->sources.add(Source("main.rn", std::move(text), std::filesystem::path("main.rn")));
    b->unit = compiler::compile(b->sources, *Context::with_std(), b->diagnostics, loader, visitor);
    return b;
}

// Compiles `pub fn main() { <body> }` and runs it: the Debug text of the result, or the
// error text prefixed with "error: ".
inline std::string run_body(const std::string& items_and_main) {
    auto b = build(items_and_main);
    if (!b->unit) return "build: " + b->first_error();
    Vm vm(Context::with_std(), *b->unit);
    auto r = vm.call(hash_path({"main"}), {}, "main");
    if (!r) return "error: " + r.error().full_text();
    std::string s;
    debug(*r, s);
    return s;
}

}  // namespace rune::testing
