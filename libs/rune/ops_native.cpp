// Operators, comparisons, fields and indexing on native objects, through the protocol and
// field functions their type registered.
#include "rune/ops_native.h"

#include <fmt/format.h>

#include "rune/ops.h"
#include "rune/vm.h"

namespace rune::ops {

// Finds the function a native type registered for an operator or field and calls it through the
// VM. Lookups return null when the type has no such function, and callers turn that into an error
// or try something else. Calls funnel through call_protocol, which passes the object as the first
// argument and the operand, if there is one, as the second.
const NativeEntry* native_protocol(const Value& v, Protocol p) {
    const NativeType* t = native_type_of(v);
    return t ? t->protocol(p) : nullptr;
}

bool call_protocol(Vm& vm, const NativeEntry& e, const Value& a, const Value* b, Value& out) {
    Value args[2] = {a, b ? *b : Value()};
    // The count tells the function whether an operand was given; the second slot is an empty Value
    // for unary calls.
    return vm.invoke(e, args, b ? 2 : 1, out);
}

bool native_compare(Vm& vm, const NativeEntry& e, const Value& a, const Value& b, std::optional<Ordering>& out) {
    Value r;
    if (!call_protocol(vm, e, a, &b, r)) return false;
    if (r.tag() == Tag::Ordering) return out = r.as_ordering(), true;
    // Accepts a bare Ordering or an Option of one, where None means no order. A Some holding
    // anything else falls to the error.
    if (r.is(Kind::Option)) {
        auto* o = r.as<VariantObj>();
        if (!o->ok) return out = std::nullopt, true;
        if (o->value.tag() == Tag::Ordering) return out = o->value.as_ordering(), true;
    }
    return vm.fail(err::expected_type(types::Ordering.name, r.type_name()));
}

namespace {
const NativeEntry* field_fn(const Value& obj, std::string_view name, FieldProtocol p) {
    // The type is used without a null test, so callers must pass a native object.
    const NativeField* f = native_type_of(obj)->field(name);
    return f ? f->fn(p) : nullptr;
}
}  // namespace

bool native_get_field(Vm& vm, const Value& obj, std::string_view name, Value& out) {
    const NativeEntry* e = field_fn(obj, name, FieldProtocol::Get);
    if (!e) return vm.fail(err::field_not_available(name, obj.type_name()));
    return call_protocol(vm, *e, obj, nullptr, out);
}

bool native_set_field(Vm& vm, const Value& obj, std::string_view name, Value value) {
    const NativeEntry* e = field_fn(obj, name, FieldProtocol::Set);
    if (!e) return vm.fail(err::field_not_settable(name, obj.type_name()));
    Value ignored;
    return call_protocol(vm, *e, obj, &value, ignored);
}

bool native_field_assign(Vm& vm, BinOp op, const Value& obj, std::string_view name, const Value& operand) {
    // FieldProtocol must list its assign entries from AddAssign on in BinOp order.
    auto p = static_cast<FieldProtocol>(static_cast<int>(FieldProtocol::AddAssign) + static_cast<int>(op));
    const NativeEntry* e = field_fn(obj, name, p);
    if (!e)
        return vm.fail(VmError{ErrorKind::Other,
                               fmt::format("Missing field function `{}` for field `{}` on `{}`", field_protocol_text(p),
                                           name, obj.type_name()),
                               {}, {}});
    Value ignored;
    return call_protocol(vm, *e, obj, &operand, ignored);
}

}  // namespace rune::ops
