#pragma once
// The method sets that the comparison and clone traits give a type.
#include "rune/context.h"

namespace rune::stdlib {

// eq; with `ordered` also partial_cmp, cmp, lt, le, gt, ge, max and min.
void install_comparisons(ModuleBuilder& m, const TypeInfo& type, bool ordered);
void install_clone(ModuleBuilder& m, const TypeInfo& type);

}  // namespace rune::stdlib
