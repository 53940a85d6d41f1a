// A match over the variants of one enum starts with a jump table; other matches do not.
#include <algorithm>

#include "compiled.h"

namespace rune::testing {
namespace {

size_t switches(std::string_view body) {
    auto unit = compile_text("switch.rn", std::string("enum E { A, B(x), C { y } }\npub fn f(v) { ") + std::string(body) + " }");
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

}  // namespace
}  // namespace rune::testing
