// A match over the variants of one enum starts with a jump table; other matches do not.
#include <algorithm>

#include "compiled.h"

namespace rune::testing {
namespace {

std::shared_ptr<const Unit> switch_program(std::string_view body) {
    return compile_text("switch.rn", std::string("enum E { A, B(x), C { y } }\npub fn f(v) { ") + std::string(body) + " }");
}

size_t switches(std::string_view body) {
    auto unit = switch_program(body);
    if (!unit) return SIZE_MAX;
    return static_cast<size_t>(std::count_if(unit->code.begin(), unit->code.end(),
                                             [](const Instruction& in) { return in.op == Op::SwitchVariant; }));
}

TEST(VariantSwitch, OnlyMatchesOverOneEnumsVariantsGetATable) {
    EXPECT_EQ(switches("match v { E::A => 1, E::B(x) => x, E::C { y } => y }"), 1u);
    EXPECT_EQ(switches("match v { E::B(0) => 0, E::A if v is E => 1, x => 2 }"), 1u);
    EXPECT_EQ(switches("match v { E::A => 1, _ => 2 }"), 0u);                    // one variant arm
    EXPECT_EQ(switches("match v { E::A => 1, E::B(x) => x, 3 => 3 }"), 0u);     // a literal arm
    EXPECT_EQ(switches("match v { Some(x) => x, None => 0 }"), 0u);             // not a script enum
}

// For each of A, B and C of the one table: whether the arm it goes to starts with that
// variant's own test, which the table then passes.
std::vector<bool> passes_test(std::string_view body) {
    auto unit = switch_program(body);
    if (!unit || unit->variant_switches.size() != 1) return {};
    std::vector<bool> out;
    for (const VariantSwitch::Target& t : unit->variant_switches[0].targets) out.push_back(t.passes_test);
    return out;
}

TEST(VariantSwitch, TheTablePassesOnlyAnArmsOwnVariantTest) {
    using Flags = std::vector<bool>;
    EXPECT_EQ(passes_test("match v { E::A => 1, E::B(x) => x, E::C { y } => y }"), (Flags{true, true, true}));
    // C goes to the catch-all, which tests nothing; B's arm tests its item after the variant.
    EXPECT_EQ(passes_test("match v { E::B(0) => 0, E::A if v is E => 1, x => 2 }"), (Flags{true, true, false}));
    // Every variant goes to the guarded catch-all first.
    EXPECT_EQ(passes_test("match v { x if x == 1 => 0, E::A => 1, E::B(y) => y }"), (Flags{false, false, false}));
    // The second arm of B is reached by falling through, never from the table.
    EXPECT_EQ(passes_test("match v { E::C { y: 1 } => 1, E::B(2) => 2, E::B(x) => x, E::C { y } => y }"),
              (Flags{false, true, true}));
}

}  // namespace
}  // namespace rune::testing
