// `+=` of a String literal or template onto a local: appended in place where it can be, with
// the results and error texts of a plain compound assignment everywhere else.
#include "harness.h"

namespace rune::testing {
namespace {

struct AppendCase {
    const char* program;
    const char* expected;
};

class StringAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(StringAppend, ResultOrErrorText) {
    EXPECT_EQ(run_body(GetParam().program), GetParam().expected) << GetParam().program;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringAppend,
    ::testing::Values(
        AppendCase{"pub fn main() { let s = String::new(); for i in 0..12 { s += \"ab\"; if i % 5 == 0 { s += `${i}`; } } s }",
                   "\"ab0ababababab5ababababab10ab\""},
        // Every handle sees the one String change.
        AppendCase{"pub fn main() { let s = \"x\"; let t = s; s += \"y\"; t += `${1}`; [s, t] }", "[\"xy1\", \"xy1\"]"},
        AppendCase{"pub fn main() { let s = \"ab\"; s += `${s}!${1.5}${'c'}${true}`; s }", "\"abab!1.5ctrue\""},
        // A jump straight to the assignment (the `if` arm that is not the last one emitted).
        AppendCase{"pub fn main() { let s = \"\"; for i in 0..4 { s += if i % 2 == 0 { \"e\" } else { \"o\" }; } s }",
                   "\"eoeo\""},
        AppendCase{"pub fn main() { let s = \"\"; s += `${i64::MIN} ${u64::MAX} ${0} ${-7}`; [s, i64::MIN, 18446744073709551615u64] }",
                   "[\"-9223372036854775808 18446744073709551615 0 -7\", -9223372036854775808, 18446744073709551615]"},
        AppendCase{"pub fn main() { let x = 1; x += \"a\"; }",
                   "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::string::String`"},
        AppendCase{"pub fn main() { let x = [1]; x += `${1}`; }",
                   "error: Unsupported binary operation `ADD_ASSIGN` on `::std::vec::Vec` and `::std::string::String`"},
        AppendCase{"pub fn main() { let s = \"ab\"; for c in s.chars() { s += \"x\"; } }",
                   "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        AppendCase{"pub fn main() { let s = \"ab\"; for c in s.chars() { s += `${c}`; } }",
                   "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        AppendCase{"pub fn main() { let s = \"\"; s += `${[1]}`; }",
                   "error: Missing protocol function `DISPLAY_FMT` for `::std::vec::Vec`"}));

}  // namespace
}  // namespace rune::testing
