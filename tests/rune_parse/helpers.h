#pragma once
#include <string>

#include "rune/ast.h"
#include "rune/ast_printer.h"
#include "rune/diagnostics.h"
#include "rune/parser.h"
#include "rune/render_diagnostics.h"

// One parsed source with its diagnostics, kept together so views into the text stay valid.
struct Parsed {
    rune::Sources sources;
    rune::Diagnostics diagnostics;
    rune::Ast ast;

    explicit Parsed(std::string text, std::string name = "mod.rn") {
        const auto id = sources.add(rune::Source(std::move(name), std::move(text)));
        ast = rune::parse_file(sources, id, diagnostics);
    }
    std::string printed() const { return rune::print_file(*ast.file, sources[0].text()); }
    std::string rendered() const { return rune::render_diagnostics(diagnostics, sources); }
    std::string first_error() const {
        for (const auto& d : diagnostics.list())
            if (d.severity == rune::Severity::Error) return d.message;
        return "";
    }
};

// The body of `fn f() { ... }` as printed, for tests about expressions and statements.
inline std::string print_body(const std::string& body) {
    Parsed p("fn f() { " + body + " }");
    return p.diagnostics.has_errors() ? "error: " + p.first_error() : p.printed();
}
