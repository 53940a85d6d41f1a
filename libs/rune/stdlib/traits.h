#pragma once
// The method sets that the comparison and clone traits give a type.
#include "rune/context.h"

namespace rune::stdlib {

// eq; with `ordered` also partial_cmp, cmp, lt, le, gt, ge, max and min.
void install_comparisons(ModuleBuilder& m, const TypeInfo& type, bool ordered);
void install_clone(ModuleBuilder& m, const TypeInfo& type);

// The larger and the smaller of two values by their total order (std::cmp::max and the
// `max`/`min` methods alike); on equality max gives the second and min the first.
bool native_max(Vm& vm, Value* args, uint32_t argc, Value& out);
bool native_min(Vm& vm, Value* args, uint32_t argc, Value& out);

}  // namespace rune::stdlib
