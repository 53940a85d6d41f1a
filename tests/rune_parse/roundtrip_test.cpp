// Every example of the language reference parses, and the printed tree parses to the same tree.
#include <filesystem>
#include <gtest/gtest.h>

#include "base/files.h"
#include "helpers.h"

namespace {

// Parses, prints, parses the print and prints again; the first print need not equal the input. A
// failed ASSERT here leaves only this helper, so the caller goes on with its next file.
void expect_round_trip(const std::string& text, const std::string& name) {
    Parsed first(text, name);
    ASSERT_FALSE(first.diagnostics.has_errors()) << first.rendered();
    const std::string printed = first.printed();
    Parsed second(printed, name);
    ASSERT_FALSE(second.diagnostics.has_errors()) << second.rendered() << "\n" << printed;
    // The printer writes every node and nothing else, so equal prints mean equal trees.
    EXPECT_EQ(second.printed(), printed) << name;
}

TEST(RuneRoundTrip, ReferenceExamples) {
    const std::filesystem::path folder = std::filesystem::path(MORVIC_TEST_FIXTURES) / "rune" / "examples";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto text = base::read_file(entry.path());
        ASSERT_TRUE(text);
        expect_round_trip(*text, entry.path().filename().string());
        ++files;
    }
    // Without a minimum, an almost empty folder would let the loop pass with little or nothing
    // checked.
    EXPECT_GE(files, 6);
}

TEST(RuneRoundTrip, InnerAttributesOfInlineModules) {
    Parsed p("mod m {\n    //! About m.\n    #![allow(unused)]\n    fn f() {}\n}\n");
    ASSERT_FALSE(p.diagnostics.has_errors()) << p.rendered();
    // The exact text is checked before the round trip, because a printer that lost these lines
    // would still give two equal prints.
    EXPECT_EQ(p.printed(), "mod m {\n    //! About m.\n    #![allow(unused)]\n    fn f() {\n    }\n}\n");
    expect_round_trip(p.printed(), "inner attributes");
}

TEST(RuneRoundTrip, LiteralsKeepTheirValues) {
    Parsed p("fn f() { let a = [\"tab\\there\", '\\'', b'\\xff', 1.5e10, 0x10u8, `x\\${y}`, b\"\\x00a\"]; }");
    ASSERT_FALSE(p.diagnostics.has_errors()) << p.rendered();
    // Values are kept but spellings are not: `1.5e10` becomes 15000000000.0, `0x10u8` becomes 16u8
    // and `\x00` becomes `\0`. The `\$` must stay escaped, or `{y}` would turn into an
    // interpolation.
    EXPECT_EQ(p.printed(), "fn f() {\n    let a = [\"tab\\there\", '\\'', b'\\xff', 15000000000.0, 16u8, `x\\${y}`, b\"\\0a\"];\n}\n");
}

}  // namespace
