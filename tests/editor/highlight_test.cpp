// The highlighter as span dumps: (start, end, class) of every section.
#include <gtest/gtest.h>

#include <string>

#include "editor/highlight.h"

using namespace editor::highlight;

namespace {

// The class of a section by its colour in the dark palette.
char class_of(const ui::gui::Color32& c) {
    // Splits a 0xRRGGBB value into its bytes, so 0xC586C0 asks for red C5, green 86 and blue C0.
    // Alpha is not compared.
    const auto is = [&](std::uint32_t hex) { return c.r == (hex >> 16 & 0xFF) && c.g == (hex >> 8 & 0xFF) && c.b == (hex & 0xFF); };
    if (is(0xD4D4D4)) return 't';
    if (is(0xC586C0)) return 'k';
    if (is(0xCE9178)) return 's';
    if (is(0xB5CEA8)) return 'n';
    if (is(0x6A9955)) return 'c';
    if (is(0xDCDCAA)) return 'f';
    if (is(0x569CD6)) return 'p';
    // No expected dump contains a question mark, so a colour outside the list fails the
    // comparison.
    return '?';
}

// "start-end:class" for each section, joined by spaces; the sections must cover the text.
std::string dump(std::string_view text, Language language) {
    // The format is left at its default, which the checks below expect to be monospace at size 13
    // in every section.
    const ui::gui::LayoutJob job = highlight(text, language, {}, true);
    std::string out;
    std::size_t expected_start = 0;
    for (const ui::gui::TextSection& s : job.sections) {
        // Each section must start where the one before it ended. With the check after the loop,
        // this proves that the sections cover the text once, without gaps or overlaps.
        EXPECT_EQ(s.begin, expected_start) << "no gaps";
        expected_start = s.end;
        EXPECT_EQ(s.format.face, ui::gui::TextFace::Monospace);
        EXPECT_EQ(s.format.size, 13);
        out += (out.empty() ? "" : " ") + std::to_string(s.begin) + "-" + std::to_string(s.end) + ":" + class_of(s.format.color);
    }
    EXPECT_EQ(expected_start, text.size()) << "every byte coloured";
    return out;
}

}  // namespace

// Offsets are bytes, and neighbouring pieces of one class form one section: in "let x = foo(1);"
// the whole " x = " is the single plain section 3 to 8.
TEST(Highlight, ScriptGlslAndPlainSpans) {
    struct Case {
        const char* text;
        Language language;
        const char* spans;
    };
    // An unclosed string or block comment runs to the end of the text, across newlines. A name
    // keeps the function colour when spaces or a newline come before its parenthesis. Names are
    // made of ASCII letters, so in the accented case the two-byte letter at 3 to 5 is plain and
    // only the x after it is a function. The same word can differ by language: vec3 is coloured in
    // Glsl alone, fn in Script alone.
    const Case cases[] = {
        {"let x = foo(1);", Language::Script, "0-3:k 3-8:t 8-11:f 11-12:t 12-13:n 13-15:t"},
        {"\"a // b\" // c \"d\"", Language::Script, "0-8:s 8-9:t 9-17:c"},
        {"/* \"q */x", Language::Script, "0-8:c 8-9:t"},
        {"\"unterminated\nstill", Language::Script, "0-19:s"},
        {"/* open", Language::Script, "0-7:c"},
        {"\"a\\\"b\" c", Language::Script, "0-6:s 6-8:t"},
        {"#[test] fn", Language::Script, "0-8:t 8-10:k"},
        {"name \n (", Language::Script, "0-4:f 4-8:t"},
        {"a.b", Language::Script, "0-3:t"},
        {"m!(x) Some(1) T::new", Language::Script, "0-1:f 1-6:t 6-10:k 10-11:t 11-12:n 12-14:t 14-15:f 15-20:t"},
        {"0xFF 1_000 2.5 3.0f", Language::Script, "0-4:n 4-5:t 5-10:n 10-11:t 11-14:n 14-15:t 15-19:n"},
        {"vec3 fn", Language::Script, "0-5:t 5-7:k"},
        {"vec3 fn", Language::Glsl, "0-4:k 4-7:t"},
        {"#define X 1\nvoid", Language::Glsl, "0-11:p 11-12:t 12-16:k"},
        {"caf\u00e9x(", Language::Script, "0-5:t 5-6:f 6-7:t"},
        {"let x = 1; // all plain", Language::Plain, "0-23:t"},
    };
    for (const Case& c : cases) EXPECT_EQ(dump(c.text, c.language), c.spans) << c.text;
}

TEST(Highlight, APaletteForLightMode) {
    const ui::gui::LayoutJob job = highlight("fn", Language::Script, {}, false);
    // A single keyword gives a single section, so its colour can be read without searching.
    ASSERT_EQ(job.sections.size(), 1u);
    EXPECT_EQ(job.sections[0].format.color, (ui::gui::Color32{0xA0, 0x1E, 0x96, 255}));
}

TEST(Highlight, TheCacheReusesItsJobUntilAnInputChanges) {
    LayoutCache cache;
    // The comparisons below are between the returned pointers, so equality means the same job was
    // handed back and not merely an equal one.
    const auto first = cached_layout(cache, "fn main()", Language::Script, {}, true);
    EXPECT_EQ(cached_layout(cache, "fn main()", Language::Script, {}, true), first) << "highlighted once";
    const auto light = cached_layout(cache, "fn main()", Language::Script, {}, false);
    EXPECT_NE(light, first) << "dark mode is part of the key";
    // The font size alone differs from the call before, which is enough to build a new job.
    EXPECT_NE(cached_layout(cache, "fn main()", Language::Script, {ui::gui::TextFace::Monospace, 14}, false), light);
    // In Script fn is a keyword, in Glsl plain text, so the first section's colour shows that the
    // language is part of the key.
    EXPECT_NE(cached_layout(cache, "fn main()", Language::Glsl, {ui::gui::TextFace::Monospace, 14}, false)->sections[0].format.color,
              light->sections[0].format.color);
}

TEST(Highlight, CodeBlockTagsChooseTheLanguage) {
    EXPECT_EQ(language_of_tag("rn"), Language::Script);
    EXPECT_EQ(language_of_tag("rune"), Language::Script);
    EXPECT_EQ(language_of_tag("rust"), Language::Script);
    // Tags are matched with their case, and an unknown or empty tag falls back to plain text
    // instead of failing.
    EXPECT_EQ(language_of_tag("Rune"), Language::Plain);
    EXPECT_EQ(language_of_tag("frag"), Language::Glsl);
    EXPECT_EQ(language_of_tag("vert"), Language::Glsl);
    EXPECT_EQ(language_of_tag("geom"), Language::Plain);
    EXPECT_EQ(language_of_tag(""), Language::Plain);
    // The tag glsl must reach the Glsl rules, where void is a keyword.
    EXPECT_EQ(highlight_by_language("void", "glsl", ui::gui::TextFace::Monospace, 13, true).sections[0].format.color, (ui::gui::Color32{0xC5, 0x86, 0xC0, 255}));
}
