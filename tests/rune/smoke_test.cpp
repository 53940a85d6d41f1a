/*
 * Parses a one-line Rune program and prints it back, expecting no diagnostics, one statement per
 * line, four-space indents and no parentheses added around the multiplication.
 */
#include <gtest/gtest.h>

#include "rune/ast_printer.h"
#include "rune/parser.h"
#include "rune/render_diagnostics.h"

TEST(RuneSmoke, Parses) {
    rune::Sources sources;
    const auto id = sources.add(rune::Source("mod.rn", "pub fn main() { let x = 1 + 2 * 3; x }"));
    rune::Diagnostics d;
    auto ast = rune::parse_file(sources, id, d);
    EXPECT_EQ(rune::render_diagnostics(d, sources), "");
    EXPECT_EQ(rune::print_file(*ast.file, sources[id].text()), "pub fn main() {\n    let x = 1 + 2 * 3;\n    x\n}\n");
}
