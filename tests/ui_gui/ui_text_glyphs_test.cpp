// Every character that the app's own quoted texts hold (the string literals of src/ and of the
// built-in mods' scripts) is drawn from a glyph of every GUI face, never as the toolkit's "?".
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "sys/log.h"
#include "ui/gui/fonts.h"

namespace {

namespace fs = std::filesystem;

// Where each character was first quoted.
using QuotedCharacters = std::map<char32_t, std::string>;

std::string utf8_of(char32_t c) {
    std::string out;
    base::append_utf8(out, c);
    return out;
}

// Controls, separators and the characters that draw as nothing are shown escaped wherever a
// text may hold them, so they never need a glyph; quoting them is how the escaping is tested.
bool drawn_as_itself(char32_t c) { return sys::log_name(utf8_of(c)) == utf8_of(c); }

void add_utf8(std::string_view text, const std::string& where, QuotedCharacters& out) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = base::decode_utf8(text, pos);
        if (drawn_as_itself(c)) out.try_emplace(c, where);
    }
}

// The text of a literal's escapes as the compiler or the script engine reads it: the numeric
// escapes \uXXXX, \UXXXXXXXX and Rune's \u{X...}; any other escape is ASCII and stands as its
// letter.
std::string unescaped(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const char kind = body[++i];
        if (kind != 'u' && kind != 'U') {
            out += kind;
            continue;
        }
        std::size_t from = i + 1, count = kind == 'u' ? 4 : 8, next = from + count;
        if (kind == 'u' && body.substr(from, 1) == "{") {
            const std::size_t close = body.find('}', from);
            from += 1;
            count = close - from;
            next = close + 1;
        }
        out += utf8_of(char32_t(std::stoul(std::string(body.substr(from, count)), nullptr, 16)));
        i = next - 1;
    }
    return out;
}

// The string literals of a C++ or Rune source, comments and character literals left out:
// "...", C++'s raw R"d(...)d" and Rune's template `...` strings.
std::vector<std::string> quoted_texts(std::string_view src) {
    std::vector<std::string> texts;
    std::size_t i = 0;
    auto skip_to = [&](std::string_view end) {
        const std::size_t at = src.find(end, i);
        i = at == std::string_view::npos ? src.size() : at + end.size();
    };
    while (i < src.size()) {
        const char c = src[i];
        if (src.substr(i, 2) == "//") {
            skip_to("\n");
        } else if (src.substr(i, 2) == "/*") {
            skip_to("*/");
        } else if (c == 'R' && src.substr(i + 1, 1) == "\"") {
            const std::size_t open = src.find('(', i);
            const std::string end = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
            const std::size_t close = src.find(end, open);
            texts.emplace_back(src.substr(open + 1, close - open - 1));
            i = close + end.size();
        } else if (c == '"' || c == '`' || c == '\'') {
            std::size_t j = i + 1;
            while (j < src.size() && src[j] != c && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
            // A quote that does not close on its line is Rune's lifetime or label mark.
            if (c != '\'') texts.push_back(unescaped(src.substr(i + 1, j - i - 1)));
            i = c == '\'' && (j >= src.size() || src[j] != c) ? i + 1 : j + 1;
        } else {
            ++i;
        }
    }
    return texts;
}

QuotedCharacters quoted_characters(const fs::path& root) {
    QuotedCharacters out;
    for (const char* folder : {"src", "mods/@morvic"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".rn")) continue;
            const base::Result<std::string> source = base::read_file(entry.path());
            EXPECT_TRUE(source) << entry.path();
            if (!source) continue;
            const std::string where = fs::relative(entry.path(), root).generic_string();
            for (const std::string& text : quoted_texts(*source)) add_utf8(text, where, out);
        }
    }
    return out;
}

// Texts that never reach the GUI: the case mapping's combining dot, which lowers "İ" for
// comparisons only.
const std::set<std::pair<std::string, char32_t>> kNotShown = {{"src/engine/world/draw_args.cpp", 0x0307}};

TEST(UiTextGlyphs, TheScannerReadsEachKindOfLiteral) {
    const std::vector<std::string> texts = quoted_texts(
        "// \"in a comment\"\n/* \"also\" */ f(\"a\\u2026b\", u8\"\\U0001F600\", 'x', '\\'');\n"
        "auto r = R\"js(raw \"q\" \u25BE)js\";\nlet t = `tpl ${x} \\u{2193}`; fn g<'a>() {} \"\\\"\\\\\"");
    const std::vector<std::string> expected = {"a\u2026b", "\U0001F600", "raw \"q\" \u25BE", "tpl ${x} \u2193",
                                               "\"\\"};
    EXPECT_EQ(texts, expected);
}

TEST(UiTextGlyphs, EveryFaceHoldsEveryCharacterTheAppQuotes) {
    const QuotedCharacters quoted = quoted_characters(MORVIC_SOURCE_ROOT);
    // The scan found the texts that once showed as "?": the ellipsis, the menu triangle, the
    // warning sign and the arrows.
    for (char32_t c : {0x2026, 0x25BE, 0x26A0, 0x2191, 0x2193}) EXPECT_TRUE(quoted.contains(c)) << std::hex << std::uint32_t(c);

    ImFontAtlas atlas;
    ui::gui::add_gui_fonts(atlas, 1.0f);
    ASSERT_TRUE(atlas.Build());
    const std::vector<ui::gui::FaceSpec>& faces = ui::gui::font_faces();
    ASSERT_LE(faces.size(), std::size_t(atlas.Fonts.Size));
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const ImFont& font = *atlas.Fonts[int(i)];
        for (const auto& [c, where] : quoted) {
            if (kNotShown.contains({where, c})) continue;
            EXPECT_NE(font.FindGlyphNoFallback(ImWchar(c)), nullptr)
                << faces[i].name << " has no U+" << std::hex << std::uppercase << std::uint32_t(c) << " ("
                << utf8_of(c) << "), quoted in " << where;
        }
    }
}

}  // namespace
