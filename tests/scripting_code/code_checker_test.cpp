// The code checker on real compile errors, and the reading of diagnostics text it rests on.
#include <gtest/gtest.h>

#include <thread>

#include "scripting/code_checker.h"
#include "scripting/diagnostic_text.h"

using namespace scripting;

// Two errors with a warning before each, so the cut has to drop the leading warning and decide
// what becomes of the one in the middle.
TEST(DiagnosticText, ErrorTextsWithAndWithoutTheWarningCut) {
    const std::string text =
        "warning: Warning\n  ┌─ mod.rn:1:1\n\n"
        "error: first\n  ┌─ mod.rn:2:5\n\n"
        "warning: Warning\n  ┌─ mod.rn:3:1\n\n"
        "error: second\n  ┌─ mod.rn:4:5\n\n";
    // Without the cut a piece runs on to the next line that begins with "error", so the middle
    // warning stays at the end of the first piece. The blank lines that close each piece are
    // trimmed.
    const auto kept = error_texts(text, false);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], "error: first\n  ┌─ mod.rn:2:5\n\nwarning: Warning\n  ┌─ mod.rn:3:1");
    EXPECT_EQ(kept[1], "error: second\n  ┌─ mod.rn:4:5");
    // With the cut the first piece stops where the middle warning begins. The second error behind
    // that warning must still be found, hence the count of two.
    const auto cut = error_texts(text, true);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], "error: first\n  ┌─ mod.rn:2:5");

    EXPECT_EQ(error_texts("error: only", false), std::vector<std::string>{"error: only"});
    EXPECT_TRUE(error_texts("warning: Warning\n", false).empty());
    EXPECT_TRUE(error_texts("", true).empty());
    // The cut needs "error" right after a line feed: an indented one stays in its piece.
    EXPECT_EQ(error_texts("error: a\n error: b\nerrors: c", false),
              (std::vector<std::string>{"error: a\n error: b", "errors: c"}));
}

TEST(DiagnosticText, Locations) {
    struct Case {
        std::string text;
        std::optional<std::string> file;
        int64_t line;
    };
    // A location counts only when a whole number stands between two colons after the path, so the
    // colon of a drive letter does not end the path. One sign is accepted, as in "+3", but "+-1"
    // is not. A number one above INT64_MAX gives no location at all instead of a clamped line.
    const std::vector<Case> cases = {
        {"error: x\n  ┌─ /data/mods/racer/mod.rn:12:5\n", "/data/mods/racer/mod.rn", 12},
        {"error: x\n  ┌─ C:\\mods\\racer\\mod.rn:7:1\n", "C:\\mods\\racer\\mod.rn", 7},
        {"┌─\u00a0\tmod.rn:+3:1 more", "mod.rn", 3},
        {"┌─ mod.rn:-3:1", "mod.rn", -3},
        {"┌─ mod.rn:9223372036854775807:1", "mod.rn", INT64_MAX},
        {"┌─ mod.rn:9223372036854775808:1", std::nullopt, 0},
        {"┌─ mod.rn:12", std::nullopt, 0},
        {"┌─ mod.rn:12a:5", std::nullopt, 0},
        {"┌─ mod.rn:+:5", std::nullopt, 0},
        {"┌─ mod.rn:+-1:5", std::nullopt, 0},
        {"┌─   \n  ", std::nullopt, 0},
        {"error: no location", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto location = diagnostic_location(c.text);
        // Comparing presence first keeps the later dereference of c.file valid, since both sides
        // are then known to hold a value or to lack one. The line of a case without a file is not
        // compared.
        ASSERT_EQ(location.has_value(), c.file.has_value());
        if (!location) continue;
        EXPECT_EQ(location->file, *c.file);
        EXPECT_EQ(location->line, c.line);
    }
}

TEST(CodeChecker, CompilingCodeGivesNothing) {
    EXPECT_TRUE(check_mod_code("pub fn init() {\n    let x = [1, 2].len() + 1;\n}\n").empty());
    // Warnings alone do not count.
    EXPECT_TRUE(check_mod_code("pub fn init() {\n    let s = `plain`;\n}\n").empty());
}

TEST(CodeChecker, EachErrorWithItsOwnLine) {
    const auto issues = check_mod_code(
        "pub fn init() {\n"
        "    missing_one();\n"
        "    let s = `plain`;\n"
        "    let t = 1;\n"
        "    missing_two(t);\n"
        "}\n");
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].line, 2);
    EXPECT_EQ(issues[1].line, 5);
    for (const CheckIssue& issue : issues) {
        EXPECT_TRUE(issue.message.starts_with("error")) << issue.message;
        // The code comes in as a bare string, yet its diagnostics carry the file name mod.rn.
        EXPECT_NE(issue.message.find("┌─ mod.rn:"), std::string::npos) << issue.message;
    }
    EXPECT_NE(issues[0].message.find("missing_one"), std::string::npos);
    EXPECT_NE(issues[1].message.find("missing_two"), std::string::npos);
}

TEST(CodeChecker, SyntaxErrorsAndAppModules) {
    const auto syntax = check_mod_code("pub fn init() {\n\n    let = 3;\n}\n");
    ASSERT_EQ(syntax.size(), 1u);
    EXPECT_EQ(syntax[0].line, 3);
    // The code module is part of the context the code is checked against.
    EXPECT_TRUE(check_mod_code("pub fn f(t) { code::functions(t) }\n").empty());
}

TEST(CodeChecker, EveryThreadHasItsOwnContexts) {
    std::vector<CheckIssue> other;
    // The join has to come before the result is read, because the lambda writes to it by
    // reference. Destroying a thread that is still joinable would also end the program.
    std::thread([&] { other = check_mod_code("pub fn f() {\n    nope();\n}\n"); }).join();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].line, 2);
}
