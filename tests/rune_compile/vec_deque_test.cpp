// VecDeque under bad input: positions past the end, borrows, sizes no memory holds, what it
// cannot be compared with or used as, and the names it is reached by.
#include "harness.h"
#include "rune/memory.h"

namespace rune::testing {
namespace {

// One row of the table. Both pointers refer to string literals, so they stay valid however late
// the case runs.
struct DequeCase {
    // Statements placed inside the braces of `main`. A last expression without a semicolon is the
    // program's result, which is how rows such as `d[3]` get their value evaluated and reported.
    const char* body;
    // Compared whole, so the prefix counts too: `error: ` for a failure while running, `build: `
    // for a program that does not build, and none for a plain result such as `[1, 2]`.
    const char* expected;
};

// Holds no state, because each row is a complete program and nothing carries over from one row to
// the next.
class DequeErrors : public ::testing::TestWithParam<DequeCase> {};

// Wraps the row's body in a program that imports the queue first, so rows can use the short name
// `VecDeque`.
TEST_P(DequeErrors, Text) {
    // The first literal is made a std::string because a literal and a `const char*` cannot be
    // joined with `+`. The body `VecDeque::new() == 1` becomes a `use` line followed by `pub fn
    // main() { VecDeque::new() == 1 }`.
    std::string program = std::string("use std::collections::VecDeque;\npub fn main() { ") + GetParam().body + " }";
    EXPECT_EQ(run_body(program), GetParam().expected) << GetParam().body;
}

// Position rows use a queue of one element or none, so index 1 on length 1 is already outside. A
// negative position fails as a conversion to `usize`, and its text therefore gives no length.
// Argument numbers count the receiver as 0: `d.remove(-1)` blames #1, while
// `VecDeque::with_capacity(-1)`, which has no receiver, blames #0. `==` against 1 fails for want
// of `INTO_ITER`, whereas `<` against a Vec is refused as an unsupported operation.
INSTANTIATE_TEST_SUITE_P(
    Table, DequeErrors,
    ::testing::Values(
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d[3]", "error: Index out of bounds, the length is `1` but the index is `3`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d[1] = 0;",
                  "error: Index out of bounds, the length is `1` but the index is `1`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d[4] += 1;",
                  "error: Index out of bounds, the length is `1` but the index is `4`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d[-1]", "error: Failed to convert value `-1` to integer `usize`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d[\"a\"]",
                  "error: Expected type `::std::u64` but found `::std::string::String`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d.insert(2, 0)",
                  "error: Index out of bounds, the length is `1` but the index is `2`"},
        DequeCase{"let d = VecDeque::new(); d.rotate_left(1)", "error: Index out of bounds, the length is `0` but the index is `1`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d.rotate_right(2)",
                  "error: Index out of bounds, the length is `1` but the index is `2`"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d.remove(-1)",
                  "error: Bad argument #1 to `VecDeque::remove`: Failed to convert value `-1` to integer `usize`"},
        DequeCase{"VecDeque::with_capacity(-1)", "error: Bad argument #0 to `VecDeque::with_capacity`: Failed to convert value `-1` to integer `usize`"},
        DequeCase{"VecDeque::from::<Vec>(5)", "error: Bad argument #0 to `VecDeque::from`: Expected type `::std::vec::Vec` but found `::std::i64`"},
        // Reading and writing while an iterator or a comparison holds the queue.
        DequeCase{"let d = VecDeque::from::<Vec>([1]); for x in d { d.push_back(x); }",
                  "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); let it = d.iter(); d.pop_front()",
                  "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        DequeCase{"let d = VecDeque::from::<Vec>([1, 2]); d == [1, 2].iter().map(|x| { d.push_back(3); x })",
                  "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        // Sizes no memory holds, with no memory limit set.
        DequeCase{"VecDeque::with_capacity(1 << 60)", "error: Out of memory: the system refused to allocate memory for script values"},
        DequeCase{"VecDeque::with_capacity(1 << 52)", "error: Out of memory: the system refused to allocate memory for script values"},
        DequeCase{"let d = VecDeque::from::<Vec>([1]); d.reserve(u64::MAX)",
                  "error: Out of memory: the system refused to allocate memory for script values"},
        // What it cannot be compared with, hashed as, shown as or iterated from.
        DequeCase{"VecDeque::new() == 1", "error: Missing protocol function `INTO_ITER` for `::std::i64`"},
        DequeCase{"VecDeque::new() < [1]",
                  "error: Unsupported binary operation `PARTIAL_CMP` on `::std::collections::vec_deque::VecDeque` and "
                  "`::std::vec::Vec`"},
        DequeCase{"std::collections::HashSet::new().insert(VecDeque::new())",
                  "error: Unsupported unary operation `HASH` on ::std::collections::vec_deque::VecDeque"},
        DequeCase{"`${VecDeque::new()}`",
                  "error: Missing protocol function `DISPLAY_FMT` for `::std::collections::vec_deque::VecDeque`"},
        DequeCase{"VecDeque::new().extend(1)", "error: Missing protocol function `INTO_ITER` for `::std::i64`"},
        DequeCase{"VecDeque::from_iter(1)", "error: Missing protocol function `INTO_ITER` for `::std::i64`"},
        // The reference's queue has no is_empty, clear, contains or clone method.
        DequeCase{"VecDeque::new().is_empty()",
                  "error: Missing instance function `is_empty` for `::std::collections::vec_deque::VecDeque`"},
        DequeCase{"VecDeque::new().clone()",
                  "error: Missing instance function `clone` for `::std::collections::vec_deque::VecDeque`"},
        DequeCase{"VecDeque::new().clear()",
                  "error: Missing instance function `clear` for `::std::collections::vec_deque::VecDeque`"},
        DequeCase{"VecDeque::new().contains(1)",
                  "error: Missing instance function `contains` for `::std::collections::vec_deque::VecDeque`"},
        // Names: `from` only with its turbofish, and the type only after a `use`.
        DequeCase{"VecDeque::from([1])", "build: Missing item std::collections::vec_deque::VecDeque::from"},
        DequeCase{"std::collections::VecDeque::from::<Vec>([1, 2])", "[1, 2]"},
        DequeCase{"[1].iter().collect::<std::collections::vec_deque::VecDeque>()", "[1]"}));

// Calls run_body directly instead of joining the table, whose test would add the `use` line and
// make both names resolve.
TEST(DequeNames, TheTypeNeedsAUse) {
    // The table's last row runs the same collect with the full path and gets `[1]`, so only the
    // short name is at fault here.
    EXPECT_EQ(run_body("pub fn main() { [1].iter().collect::<VecDeque>() }"), "build: Missing item VecDeque");
    // The error names the whole path as the script wrote it, `VecDeque::new`, not just the type
    // that could not be found.
    EXPECT_EQ(run_body("pub fn main() { VecDeque::new() }"), "build: Missing item VecDeque::new");
}

// Under a memory limit a size past it is the limit's error, found before any memory is asked for.
TEST(DequeMemory, SizesPastTheLimitAreItsError) {
    // The figure is 1 << 20 written out, the same value the Scope below is given; change the two
    // together.
    const std::string breach = "error: Out of memory: script values exceeded the limit of `1048576` bytes";
    // A capacity of 1 << 20 elements equals the limit in bytes, so it breaches only because an
    // element takes more than one byte. The 1 << 60 request gives the system's refusal in the
    // table above, but the limit's error here. The last body grows one element at a time and has
    // no exit of its own, so the breach is what ends it.
    for (const char* body : {"VecDeque::with_capacity(1 << 20)", "VecDeque::with_capacity(1 << 60)",
                             "VecDeque::new().reserve(1 << 20)", "(0..1 << 40).iter().collect::<VecDeque>()",
                             "let d = VecDeque::new(); loop { d.push_front(1); }"}) {
        // Made anew in each iteration and destroyed at its end, so one body's limit is gone before
        // the next body's begins.
        memory::Scope limit(1 << 20);
        // The body is printed on failure because all these programs share one expected text, which
        // would not tell them apart.
        EXPECT_EQ(run_body(std::string("use std::collections::VecDeque;\npub fn main() { ") + body + " }"), breach) << body;
    }
}

}  // namespace
}  // namespace rune::testing
