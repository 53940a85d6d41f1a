#pragma once
// The method sets that the comparison and clone traits give a type.
#include <string_view>
#include <vector>

#include "rune/context.h"

namespace rune::stdlib {

// The methods of the comparison traits: eq, then (ordered types) partial_cmp, cmp, lt,
// le, gt, ge, max and min.
struct TraitMethod {
    std::string_view name;
    int32_t arity;
    NativeFn fn;
};
const std::vector<TraitMethod>& equality_methods();
const std::vector<TraitMethod>& ordering_methods();

// eq; with `ordered` also the ordering methods.
void install_comparisons(ModuleBuilder& m, const TypeInfo& type, bool ordered);
void install_clone(ModuleBuilder& m, const TypeInfo& type);

// The larger and the smaller of two values by their total order (std::cmp::max and the
// `max`/`min` methods alike); on equality max gives the second and min the first.
bool native_max(Vm& vm, Value* args, uint32_t argc, Value& out);
bool native_min(Vm& vm, Value* args, uint32_t argc, Value& out);

}  // namespace rune::stdlib
