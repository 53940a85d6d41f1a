// Any bytes must give diagnostics or a tree: no crash, no hang, no sanitizer report. A tree
// without errors must print to text that parses again without errors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rune/ast_printer.h"
#include "rune/parser.h"
#include "rune/render_diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rune::Sources sources;
    const auto id = sources.add(rune::Source("fuzz.rn", std::string(reinterpret_cast<const char*>(data), size)));
    rune::Diagnostics diagnostics;
    rune::Ast ast = rune::parse_file(sources, id, diagnostics);
    (void)rune::render_diagnostics(diagnostics, sources);
    if (!diagnostics.has_errors()) {
        const std::string printed = rune::print_file(*ast.file, sources[id].text());
        rune::Sources again;
        const auto id2 = again.add(rune::Source("printed.rn", printed));
        rune::Diagnostics second;
        rune::Ast reparsed = rune::parse_file(again, id2, second);
        if (second.has_errors() || rune::print_file(*reparsed.file, again[id2].text()) != printed) __builtin_trap();
    }
    return 0;
}
