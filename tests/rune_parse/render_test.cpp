/*
 * Renders diagnostics to text and compares the whole layout, character by character. Some tests
 * add diagnostics by hand at chosen byte ranges, and one takes them from a real parse. Rendered
 * lines and columns count from one, while the source's own location functions, tested last, count
 * from zero.
 */
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

TEST(RuneRender, ErrorAndWarningLayout) {
    rune::Sources sources;
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "\n";
    text = "fn f() {\n\n    foo();\n" + text + "        42;\n}\n";
    const auto id = sources.add(rune::Source("mod.rn", text));
    rune::Diagnostics d;
    // The span covers the first occurrence, so the searched text must not appear earlier in the
    // source.
    const auto at = [&](std::string_view what) {
        const auto start = static_cast<uint32_t>(text.find(what));
        return rune::Span{start, start + static_cast<uint32_t>(what.size())};
    };
    d.error(id, at("foo"), "Missing item foo");
    auto& w = d.warning(id, at("42"), "Not used");
    w.notes.push_back("a note");
    EXPECT_EQ(rune::render_diagnostics(d, sources),
              "error: Missing item foo\n"
              "  ┌─ mod.rn:3:5\n"
              "  │\n"
              "3 │     foo();\n"
              "  │     ^^^ Missing item foo\n"
              "\n"
              "warning: Warning\n"
              "   ┌─ mod.rn:15:9\n"
              "   │\n"
              "15 │         42;\n"
              "   │         ^^ Not used\n"
              "   = a note\n"
              "\n");
}

// The `é` takes two bytes but one column: the semicolon is the eleventh character and the twelfth
// byte of its line, and both the header and the caret must use 11.
TEST(RuneRender, ParseErrorsNameTheSourceLineAndCharacterColumn) {
    Parsed p("fn f() {\n  let é = ; }", "/data/mods/racer/mod.rn");
    EXPECT_EQ(p.rendered(),
              "error: Expected expression but got `;`\n"
              "  ┌─ /data/mods/racer/mod.rn:2:11\n"
              "  │\n"
              "2 │   let é = ; }\n"
              "  │           ^ Expected expression but got `;`\n"
              "\n");
}

TEST(RuneRender, SecondaryLabelsAndMultiLineSpans) {
    rune::Sources sources;
    const auto id = sources.add(rune::Source("a.rn", "let a = 1;\nmove a;\nuse(a);\n"));
    rune::Diagnostics d;
    auto& e = d.error(id, {23, 24}, "Variable moved");
    e.labels.push_back({{16, 17}, "moved here"});
    d.error(id, {0, 17}, "Spans lines");
    EXPECT_EQ(rune::render_diagnostics(d, sources),
              "error: Variable moved\n"
              "  ┌─ a.rn:3:5\n"
              "  │\n"
              "2 │ move a;\n"
              "  │      - moved here\n"
              "3 │ use(a);\n"
              "  │     ^ Variable moved\n"
              "\n"
              "error: Spans lines\n"
              "  ┌─ a.rn:1:1\n"
              "  │\n"
              "1 │   let a = 1;\n"
              "  │ ╭─^\n"
              "2 │ │ move a;\n"
              "  │ ╰──────^ Spans lines\n"
              "\n");
}

TEST(RuneRender, SourceLocations) {
    const rune::Source s("x.rn", "ab\r\ncé\nd");
    EXPECT_EQ(s.line_count(), 3u);
    EXPECT_EQ(s.line_text(0), "ab");
    // Offset 7 is the line break after `cé`, which still belongs to its line.
    EXPECT_EQ(s.location(7).line, 1u);
    EXPECT_EQ(s.location(7).column, 2u);  // after "cé": two characters, three bytes
    EXPECT_EQ(s.line_of(9), 2u);
    // An offset past the end gives the last line instead of failing.
    EXPECT_EQ(s.location(100).line, 2u);
}

}  // namespace
