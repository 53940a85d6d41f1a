#pragma once
// The protocol and field-function paths of native objects, behind the generic operations.
#include <optional>
#include <string_view>

#include "rune/native.h"
#include "rune/opcodes.h"

namespace rune {
class Vm;
}

namespace rune::ops {

// The protocol function of a native object's type, or null (also for non-native values).
const NativeEntry* native_protocol(const Value& v, Protocol p);
// Calls it with the object and an optional operand.
bool call_protocol(Vm& vm, const NativeEntry& e, const Value& a, const Value* b, Value& out);
// PARTIAL_CMP: the function returns an Ordering or an Option of one.
bool native_compare(Vm& vm, const NativeEntry& e, const Value& a, const Value& b, std::optional<Ordering>& out);

bool native_get_field(Vm& vm, const Value& obj, std::string_view name, Value& out);
bool native_set_field(Vm& vm, const Value& obj, std::string_view name, Value value);
// `obj.field op= operand` through the field's compound-assignment function.
bool native_field_assign(Vm& vm, BinOp op, const Value& obj, std::string_view name, const Value& operand);

}  // namespace rune::ops
