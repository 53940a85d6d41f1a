// The line diff and the line/column of a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/gui/line_diff.h"

using ui::gui::line_col;
using ui::gui::line_diff;

namespace {

// The diff as one "kind line" entry per line.
std::vector<std::string> diff(std::string_view old_text, std::string_view new_text) {
    std::vector<std::string> out;
    for (const auto& d : line_diff(old_text, new_text)) out.push_back(std::string(1, d.kind) + std::string(d.line));
    return out;
}

// What the diff says the old and the new text were, each line with "\n".
std::pair<std::string, std::string> sides(std::string_view old_text, std::string_view new_text) {
    std::string a, b;
    for (const auto& d : line_diff(old_text, new_text)) {
        if (d.kind != '+') a += std::string(d.line) + "\n";
        if (d.kind != '-') b += std::string(d.line) + "\n";
    }
    return {a, b};
}

std::string numbered(int count, int from = 0) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(from + i) + "\n";
    return text;
}

}  // namespace

TEST(LineDiff, Table) {
    struct Case {
        const char* old_text;
        const char* new_text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", "", {}},
        {"a\nb\n", "a\nb\n", {" a", " b"}},
        {"", "a\nb", {"+a", "+b"}},
        {"a\nb\n", "", {"-a", "-b"}},
        {"a\r\nb\r\n", "a\nb", {" a", " b"}},               // line ends and the final line feed
        {"a\nold\nc\n", "a\nnew\nc\n", {" a", "+new", "-old", " c"}},  // a tie lists "+" first
        {"a\nc\n", "a\nb\nc\n", {" a", "+b", " c"}},
        {"a\nb\nc\n", "a\nc\n", {" a", "-b", " c"}},
        {"x\na\nb\n", "a\nb\ny\n", {"-x", " a", " b", "+y"}},
        {"A\n", "a\n", {"+a", "-A"}},                       // case counts
        {"a \n", "a\n", {"+a", "-a "}},                     // trailing spaces count
        {"\n\n", "\n", {" ", "-"}},                         // empty lines are lines
        {"a\rb\n", "a\rb\n", {" a\rb"}},                    // a lone carriage return stays in the line
    };
    for (const Case& c : cases) EXPECT_EQ(diff(c.old_text, c.new_text), c.expected) << c.old_text << " / " << c.new_text;
}

TEST(LineDiff, OneChangedLineInALongFile) {
    const std::string old_text = numbered(20000);
    std::string new_text = old_text;
    new_text.replace(new_text.find("line 12345\n"), 10, "changed");
    const auto d = line_diff(old_text, new_text);
    ASSERT_EQ(d.size(), 20001u);
    EXPECT_EQ(d[12345], (ui::gui::DiffLine{'+', "changed"}));
    EXPECT_EQ(d[12346], (ui::gui::DiffLine{'-', "line 12345"}));
    EXPECT_EQ(d[12344].kind, ' ');
    EXPECT_EQ(d[12347].kind, ' ');
}

TEST(LineDiff, MiddlesOverTheTableCapStillListEveryLineInOrder) {
    // Wholly different texts: no line in common, far too many for the table.
    const std::string old_text = numbered(20000), new_text = numbered(20000, 100000);
    const auto d = line_diff(old_text, new_text);
    EXPECT_EQ(d.size(), 40000u);
    EXPECT_EQ(sides(old_text, new_text), (std::pair{old_text, new_text}));

    // Shared lines spread through two large texts that differ in many places are kept as " ".
    std::string a, b;
    for (int i = 0; i < 6000; ++i) {
        a += "same " + std::to_string(i) + "\n" + (i % 3 ? "old\n" : "");
        b += "same " + std::to_string(i) + "\n" + (i % 2 ? "new\n" : "");
    }
    const auto big = line_diff(a, b);
    EXPECT_EQ(sides(a, b), (std::pair{a, b}));
    EXPECT_EQ(std::ranges::count_if(big, [](const auto& l) { return l.kind == ' '; }), 6000);
}

TEST(LineCol, Table) {
    struct Case {
        std::string text;
        std::optional<std::size_t> position;
        std::pair<std::size_t, std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {"abc", std::nullopt, {1, 1}},
        {"abc", 0, {1, 1}},
        {"", 0, {1, 1}},
        {"ab\ncd", 3, {2, 1}},        // right after a line feed
        {"ab\ncd", 5, {2, 3}},
        {"ab\ncd", 99, {2, 3}},       // past the end
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 6, {1, 4}},  // three two-byte characters
        {"\xC3\xA9x", 1, {1, 1}},     // inside a character: back to its start
        {"a\r\nb", 2, {1, 3}},        // a carriage return is a character
        {"\n\n\n", 3, {4, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(line_col(c.text, c.position), c.expected) << c.text;
}
