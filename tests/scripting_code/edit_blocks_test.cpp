// Reading edit blocks, find/replace edits and code fences out of reply texts, and applying
// find/replace edits line by line.
#include <gtest/gtest.h>

#include <optional>

#include "base/text.h"
#include "scripting/code_fences.h"
#include "scripting/edit_blocks.h"
#include "scripting/find_replace.h"
#include "scripting/text_lines.h"

using namespace scripting;
using Kind = EditBlock::Kind;

namespace {

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : text_lines(text)) out.emplace_back(line);
    return out;
}

}  // namespace

TEST(TextLines, LineRule) {
    using L = std::vector<std::string>;
    EXPECT_EQ(lines_of("a\r\nb\n"), (L{"a", "b"}));
    EXPECT_EQ(lines_of("a\n\n"), (L{"a", ""}));
    EXPECT_EQ(lines_of(""), L{});
    EXPECT_EQ(lines_of("\n"), L{""});
    EXPECT_EQ(lines_of("a\rb\r"), L{"a\rb\r"});
    EXPECT_EQ(lines_of("a\r\r\nb"), (L{"a\r", "b"}));
}

TEST(EditBlocks, FileFindAndDeleteAmongProse) {
    const std::string text =
        "Here is the change.\r\n"
        "<<<<<<< FIND game/mod.rn\r\n"
        "    let speed = 1;\r\n"
        "=======\r\n"
        "    let speed = 2;\r\n"
        ">>>>>>>\r\n"
        "And a help page:\n"
        "<<<<<<< FILE `game/help.md`\n"
        "# Help\n"
        "=======\n"
        ">>>>>>>\n"
        "<<<<<<< DELETE game/old.rn\n"
        "ignored line\n"
        ">>>>>>>\n";
    const auto blocks = parse_edit_blocks(text, "fallback.rn");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].kind, Kind::Find);
    EXPECT_EQ(blocks[0].path, "game/mod.rn");
    EXPECT_EQ(blocks[0].find, "    let speed = 1;\n");
    EXPECT_EQ(blocks[0].replace, "    let speed = 2;\n");
    EXPECT_EQ(blocks[1].kind, Kind::File);
    EXPECT_EQ(blocks[1].path, "game/help.md");
    // A separator inside a FILE block is an ordinary line.
    EXPECT_EQ(blocks[1].text, "# Help\n=======\n");
    EXPECT_EQ(blocks[2].kind, Kind::Delete);
    EXPECT_EQ(blocks[2].path, "game/old.rn");
}

TEST(EditBlocks, HeadersAndMarkers) {
    struct Case {
        std::string text;
        size_t count;
        std::string path;  // of the first block
        std::string body;  // its text (FILE) or find text (FIND)
    };
    const std::vector<Case> cases = {
        // No path, or only backticks: the default path.
        {"<<<<<<< FILE\nx\n>>>>>>>\n", 1, "def.rn", "x\n"},
        {"<<<<<<< FILE ``\nx\n>>>>>>>\n", 1, "def.rn", "x\n"},
        {"<<<<<<< FILE  ``a b.rn``  \nx\n>>>>>>>\n", 1, "a b.rn", "x\n"},
        // Indented markers with more than seven characters; Unicode whitespace trims too.
        {"\u00a0 <<<<<<<< \n<<<<<<< FILE\tp.rn\nx\n  >>>>>>>>\n", 1, "p.rn", "x\n"},
        {"<<<<<<<FILE p.rn\nx\n>>>>>>>\n", 1, "p.rn", "x\n"},
        // A line of eight '<' opens a block of kind "<", which never completes.
        {"<<<<<<<< FILE p.rn\nx\n>>>>>>>\n", 0, "", ""},
        // Kind words are case-sensitive.
        {"<<<<<<< file p.rn\nx\n>>>>>>>\n", 0, "", ""},
        // Never closed, or interrupted by a new block (which is read normally).
        {"<<<<<<< FILE p.rn\nx\n", 0, "", ""},
        {"<<<<<<< FILE a.rn\nx\n<<<<<<< FILE b.rn\ny\n>>>>>>>\n", 1, "b.rn", "y\n"},
        // FIND without separator gives nothing; a second separator is a line of the replacement.
        {"<<<<<<< FIND p.rn\nx\n>>>>>>>\n", 0, "", ""},
        {"<<<<<<< FIND p.rn\nx\n=======\ny\n=======\n>>>>>>>\n", 1, "p.rn", "x\n"},
        // An empty FILE block; markers outside blocks are ignored.
        {"=======\n>>>>>>>\n<<<<<<< FILE e.rn\n>>>>>>>\n", 1, "e.rn", ""},
        // Six characters make no marker.
        {"<<<<<< FILE p.rn\nx\n>>>>>>>\n", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto blocks = parse_edit_blocks(c.text, "def.rn");
        ASSERT_EQ(blocks.size(), c.count);
        if (c.count == 0) continue;
        EXPECT_EQ(blocks[0].path, c.path);
        EXPECT_EQ(blocks[0].kind == Kind::File ? blocks[0].text : blocks[0].find, c.body);
    }
    const auto twice = parse_edit_blocks("<<<<<<< FIND p.rn\nx\n=======\ny\n=======\n>>>>>>>\n", "");
    EXPECT_EQ(twice[0].replace, "y\n=======\n");
}

TEST(FindReplaceEdits, EveryOpeningMarkerOpensAnEdit) {
    const auto edits = parse_find_replace(
        "<<<<<<< whatever\na\n=======\nb\n>>>>>>>\n"
        "<<<<<<< FILE x.rn\nno separator\n>>>>>>>\n"
        "<<<<<<<\n\n=======\n>>>>>>>\n"
        "<<<<<<< open at the end\nc\n=======\n");
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].find, "a\n");
    EXPECT_EQ(edits[0].replace, "b\n");
    EXPECT_EQ(edits[1].find, "\n");
    EXPECT_EQ(edits[1].replace, "");
}

TEST(CodeFences, FencesAndUnterminatedLastFence) {
    const auto fences = code_fences("prose\n  ```rune  \nfn a() {}\r\n\n``` trailing words\n```\n```json\n");
    ASSERT_EQ(fences.size(), 2u);
    EXPECT_EQ(fences[0].lang, "rune");
    EXPECT_EQ(fences[0].code, "fn a() {}\n\n");
    // A completed fence with an empty body counts.
    EXPECT_EQ(fences[1].lang, "");
    EXPECT_EQ(fences[1].code, "");

    EXPECT_EQ(code_fences("```\n  \n").size(), 0u);
    const auto open = code_fences("```rn\nlet x\n");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].code, "let x\n");
}

TEST(ApplyFindReplace, MatchingIgnoresIndentationAndBlankEnds) {
    struct Case {
        std::string text;
        std::vector<FindReplace> edits;
        std::string result;
        std::vector<std::string> missed;
    };
    const std::vector<Case> cases = {
        {"a\n  foo\nb\n", {{"\n  foo  \n\n", "bar\n"}}, "a\nbar\nb\n", {}},
        {"foo\n", {{"\n  foo  \n\n", "  bar\n"}}, "  bar\n", {}},
        {"x\nx", {{"x\n", "y\n"}}, "y\nx", {}},
        {"a\n", {{"a\n", ""}}, "\n", {}},
        {"a", {{"a\n", "b\n"}}, "b", {}},
        {"a\r\nb\r\n", {}, "a\nb\n", {}},
        // Blank lines inside the pattern must match blank lines.
        {"a\n\nb\nc\n", {{"a\n\nb\n", "z\n"}}, "z\nc\n", {}},
        {"a\nb\n", {{"a\n\nb\n", "z\n"}}, "a\nb\n", {"a\n\nb\n"}},
        // Blank find texts and misses are reported as given; later edits see earlier results.
        {"a\n", {{" \n\n", "z\n"}, {"q\n", "z\n"}, {"a", "b\nc"}, {"c", "d"}}, "b\nd\n", {" \n\n", "q\n"}},
        // A pattern longer than the text finds nothing.
        {"a\n", {{"a\na\n", ""}}, "a\n", {"a\na\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FindReplaceResult result = apply_find_replace(c.text, c.edits);
        EXPECT_EQ(result.text, c.result);
        EXPECT_EQ(result.missed, c.missed);
    }
}

namespace {

// The plain reading of the find/replace rule: each edit scans every position of the text.
std::string replaced_plainly(std::string_view text, const std::vector<FindReplace>& edits, size_t& misses) {
    auto trim = [](std::string_view s) { return std::string(base::trim_unicode(s)); };
    std::vector<std::string> lines;
    for (std::string_view line : text_lines(text)) lines.emplace_back(line);
    for (const FindReplace& edit : edits) {
        std::vector<std::string> pattern;
        for (std::string_view line : text_lines(edit.find)) pattern.push_back(trim(line));
        while (!pattern.empty() && pattern.back().empty()) pattern.pop_back();
        while (!pattern.empty() && pattern.front().empty()) pattern.erase(pattern.begin());
        std::optional<size_t> at;
        for (size_t p = 0; !pattern.empty() && !at && p + pattern.size() <= lines.size(); ++p) {
            size_t i = 0;
            while (i < pattern.size() && trim(lines[p + i]) == pattern[i]) ++i;
            if (i == pattern.size()) at = p;
        }
        if (!at) {
            ++misses;
            continue;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at),
                    lines.begin() + static_cast<std::ptrdiff_t>(*at + pattern.size()));
        const std::vector<std::string_view> with = text_lines(edit.replace);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*at), with.begin(), with.end());
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return text.ends_with('\n') ? out + "\n" : out;
}

}  // namespace

// Many edits over few distinct lines: repeated lengths, repeated misses and matches that move
// the text, as the indexed search must answer them exactly as a plain scan does.
TEST(FindReplace, AgreesWithAPlainScanOnManyEdits) {
    const char* words[] = {"a", "  b", "c  ", "", "d", "\tb"};
    uint32_t seed = 7;
    auto next = [&](uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (uint32_t i = 0, n = 5 + next(40); i < n; ++i) text += std::string(words[next(6)]) + "\n";
        std::vector<FindReplace> edits;
        for (uint32_t e = 0, n = 1 + next(60); e < n; ++e) {
            FindReplace edit;
            for (uint32_t i = 0, k = 1 + next(3); i < k; ++i) edit.find += std::string(words[next(6)]) + "\n";
            for (uint32_t i = 0, k = next(3); i < k; ++i) edit.replace += std::string(words[next(6)]) + "\n";
            if (next(4) == 0) edit.find += "zz\n";  // a line the text never holds
            edits.push_back(std::move(edit));
        }
        size_t misses = 0;
        const std::string expected = replaced_plainly(text, edits, misses);
        const FindReplaceResult result = apply_find_replace(text, edits);
        ASSERT_EQ(result.text, expected) << "round " << round;
        EXPECT_EQ(result.missed.size(), misses) << "round " << round;
    }
}
