// The saved state of a player's error report: its pretty form, the stored text beyond what is
// read, and its view made once per report.
#include <gtest/gtest.h>

#include <string>

#include "editor/report_state_view.h"
#include "gui_frame_harness.h"

namespace {

// Covers how a report's saved state becomes readable text and how that text is drawn.
// report_state_text either returns a sorted, indented form of the stored JSON or hands the stored
// text back unchanged, and the first two tests call it directly. The last two draw
// report_state_view under a report id in headless frames and read the result from the labels those
// frames put out. The helper below builds that many opening brackets followed by as many closing
// ones, which is a valid value nested exactly that deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReportState, PrettyFormSortsKeysAndIndentsByTwo) {
    EXPECT_EQ(editor::report_state_text(R"({"b":{"y":[1,2.5,"x"],"x":null},"a":true})"),
              "{\n"
              "  \"a\": true,\n"
              "  \"b\": {\n"
              "    \"x\": null,\n"
              "    \"y\": [\n"
              "      1,\n"
              "      2.5,\n"
              "      \"x\"\n"
              "    ]\n"
              "  }\n"
              "}");
    EXPECT_EQ(editor::report_state_text(" 42 "), "42");
    // The raw literal keeps the backslash, so the escape reaches the JSON reader, which decodes
    // it. The output then carries the character itself in UTF-8 and not the escape.
    EXPECT_EQ(editor::report_state_text(R"("a\u00e9")"), "\"aé\"");
    EXPECT_EQ(editor::report_state_text("[]"), "[]");
}

TEST(ReportState, WhatIsNotOneReadableValueStaysAsStored) {
    const std::string deep = nested(editor::kReportStateMaxDepth + 1);
    const std::string very_deep = nested(1'000'000);
    // Stays one level deep and ends as valid JSON, so size is the one limit it breaks: the loop
    // stops at the first length above kReportStateMaxBytes.
    std::string large = "[";
    while (large.size() <= editor::kReportStateMaxBytes) large += "1,";
    large += "1]";
    for (const std::string& state :
         {std::string(""), std::string("{} x"), std::string("{\"a\":1,}"), std::string("{\"a\":\"\xff\"}"),
          std::string("[1, 2"), deep, very_deep, large})
        EXPECT_EQ(editor::report_state_text(state), state) << state.substr(0, 40);
    // Brackets inside strings do not count, and the limit itself still reads.
    const std::string at_limit = nested(editor::kReportStateMaxDepth);
    // A value that was read gains line breaks and indentation, so differing from the input shows
    // that it was parsed.
    EXPECT_NE(editor::report_state_text(at_limit), at_limit);
    EXPECT_EQ(editor::report_state_text(R"({"k":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})"),
              "{\n  \"k\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"\n}");
}

TEST(ReportState, TheViewShowsEachReportsOwnStateAndFollowsAChange) {
    GuiFrameHarness h;
    std::string first = R"({"b":1,"a":2})", second = "not json";
    // Captures both strings by reference, so assigning to first later changes what the same
    // closure draws.
    const auto body = [&] {
        editor::report_state_view("r1", first);
        editor::report_state_view("r2", second);
    };
    h.frame(body);
    h.frame(body);
    EXPECT_TRUE(h.shows("{\n  \"a\": 2,\n  \"b\": 1\n}"));
    EXPECT_TRUE(h.shows("not json"));
    // A report whose state the server changed shows the new one.
    first = R"({"c":3})";
    h.frame(body);
    EXPECT_TRUE(h.shows("{\n  \"c\": 3\n}"));
    EXPECT_FALSE(h.shows("{\n  \"a\": 2,\n  \"b\": 1\n}"));
}

TEST(ReportState, AStateTooLongToLayOutIsShownCutAtACharacter) {
    GuiFrameHarness h;
    // The filler ends one byte short of the limit and "é" takes two bytes in UTF-8, so a cut
    // exactly at the limit would split it. The whole character has to go, leaving the filler plus
    // the mark on a line of its own.
    std::string state(editor::kReportStateShownBytes - 1, 'x');
    state += "éé";
    const auto body = [&] { editor::report_state_view("r", state); };
    h.frame(body);
    h.frame(body);
    std::optional<std::string> shown;
    for (const auto& [id, node] : h.out.accessibility->nodes)
        if (node.label && node.label->starts_with("xxx")) shown = node.label;
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, std::string(editor::kReportStateShownBytes - 1, 'x') + "\n…");
}

}  // namespace
