/*
 * Compiles the code as the only source, with no module loader, on the calling thread's plain
 * context. On failure the written diagnostics are split into errors, each paired with the line
 * found in its text; check_result_value turns the list into script values.
 */
#include "scripting/code_checker.h"

#include "mod_runtime/mod_sources.h"
#include "rune/compiler/compile.h"
#include "rune/value_helpers.h"
#include "scripting/check_contexts.h"
#include "scripting/diagnostic_text.h"

namespace scripting {

std::vector<CheckIssue> check_mod_code(std::string_view code) {
    const ScriptContext context = plain_check_context();
    if (!context) return {{0, "checker unavailable"}};
    rune::Sources sources;
    sources.add(mod_runtime::add_source("mod.rn", code, std::nullopt));
    rune::Diagnostics diagnostics;
    if (rune::compiler::compile(sources, *context, diagnostics)) return {};

    const std::string text = diagnostics_text(diagnostics, sources);
    std::vector<CheckIssue> issues;
    for (std::string& error : error_texts(text, false)) {
        const auto location = diagnostic_location(error);
        issues.push_back({location ? location->line : 0, std::move(error)});
    }
    if (issues.empty()) issues.push_back({0, text});
    return issues;
}

base::Result<rune::Value> check_result_value(const std::vector<CheckIssue>& issues) {
    std::vector<rune::Value> objects;
    for (const CheckIssue& issue : issues)
        objects.push_back(TRY(rune::try_make_object(
            {{"line", rune::Value::i64(issue.line)}, {"message", rune::make_string(issue.message)}})));
    return rune::try_make_vec(std::move(objects));
}

}  // namespace scripting
