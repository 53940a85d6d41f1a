// Prelude functions that apply to every value: drop, clone, borrow queries, panic, type
// names, and std::cmp::{min, max}.
#include "rune/context.h"
#include "rune/value_format.h"
#include "rune/ops_native.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Shallow copy of a std container; script structs and other objects stay the same object.
Value shallow_clone(const Value& v) {
    if (!v.is_heap()) return v;
    switch (v.heap()->kind) {
        case Kind::String: return make_string(v.as<StringObj>()->s);
        case Kind::Bytes: return make_bytes(v.as<BytesObj>()->bytes);
        case Kind::Vec: return make_vec(v.as<VecObj>()->items);
        case Kind::Tuple: {
            const InlineValues& items = v.as<TupleObj>()->items;
            return make_tuple(std::vector<Value>(items.begin(), items.end()));
        }
        case Kind::Object: {
            auto* o = new ObjectObj();
            o->map = v.as<ObjectObj>()->map;
            return Value::adopt(o);
        }
        case Kind::Option:
        case Kind::Result: {
            auto* x = v.as<VariantObj>();
            return Value::adopt(new VariantObj(v.heap()->kind, x->ok, x->value));
        }
        case Kind::HashMap: {
            auto* m = new HashMapObj();
            m->map = v.as<HashMapObj>()->map;
            return Value::adopt(m);
        }
        case Kind::HashSet: {
            auto* m = new HashSetObj();
            m->map = v.as<HashSetObj>()->map;
            return Value::adopt(m);
        }
        case Kind::VecDeque: {
            // With room for its items only.
            const ValueRing& items = v.as<VecDequeObj>()->items;
            ValueRing copy(items.size());
            for (size_t i = 0; i < items.size(); ++i) copy.push_back(items[i]);
            return Value::adopt(new VecDequeObj(std::move(copy)));
        }
        default: return v;
    }
}

// A dropped value is never read again through any of its handles, so a container's contents
// go with it: the memory they hold falls at once, not when the last handle lets go of the
// object. Structs, tuples, variants and closures keep their slots, each now holding unit: field
// sites, tuple reads and closure calls read those by position without testing the moved bit,
// so a slot must stay for each position they may read.
void release_contents(Heap* h) {
    auto clear_slots = [](auto& slots) {
        for (Value& v : slots) v.clear();
    };
    switch (h->kind) {
        case Kind::String: std::string().swap(static_cast<StringObj*>(h)->s); break;
        case Kind::Bytes: std::string().swap(static_cast<BytesObj*>(h)->bytes); break;
        case Kind::Vec: std::vector<Value>().swap(static_cast<VecObj*>(h)->items); break;
        case Kind::Object: static_cast<ObjectObj*>(h)->map = ObjectMap(); break;
        case Kind::HashMap: static_cast<HashMapObj*>(h)->map = ValueMap(); break;
        case Kind::HashSet: static_cast<HashSetObj*>(h)->map = ValueMap(); break;
        case Kind::VecDeque: static_cast<VecDequeObj*>(h)->items.release(); break;
        case Kind::Tuple: clear_slots(static_cast<TupleObj*>(h)->items); return;
        case Kind::Struct: clear_slots(static_cast<StructObj*>(h)->fields); return;
        case Kind::Function: clear_slots(static_cast<FunctionObj*>(h)->captures); return;
        case Kind::Option:
        case Kind::Result: static_cast<VariantObj*>(h)->value.clear(); return;
        default: return;
    }
    if (memory::limited()) h->measure();
}

RUNE_NATIVE(drop) {
    if (a[0].is_heap()) {
        Heap* h = a[0].heap();
        if (!h->writable()) return vm.fail(err::cannot_take(h->snapshot()));
        h->access |= Heap::kMoved;
        release_contents(h);
    }
    return true;
}

RUNE_NATIVE(clone) {
    if (!ops::check_read(vm, a[0])) return false;
    // A native type copies itself through its CLONE; without one the object is shared.
    if (const NativeEntry* e = ops::native_protocol(a[0], Protocol::Clone)) return ops::call_protocol(vm, *e, a[0], nullptr, out);
    out = shallow_clone(a[0]);
    return true;
}

RUNE_NATIVE(is_readable) {
    out = Value::boolean(!a[0].is_heap() || a[0].heap()->readable());
    return true;
}

RUNE_NATIVE(is_writable) {
    out = Value::boolean(!a[0].is_heap() || a[0].heap()->writable());
    return true;
}

RUNE_NATIVE(panic) {
    std::string text;
    if (!display(vm, a[0], text)) return false;
    return vm.fail(err::panic(text));
}

RUNE_NATIVE(type_name_of_val) {
    // A variant names its enum; its own path stays in messages and Debug.
    if (a[0].is(Kind::Struct) && a[0].as<StructObj>()->record->variant_hash != 0) {
        const TypeInfo& t = a[0].as<StructObj>()->record->type;
        if (t.hash == types::GeneratorState.hash) return out = make_string(types::GeneratorState.name), true;
        return out = make_string(t.name.substr(0, t.name.rfind("::"))), true;
    }
    out = make_string(a[0].type_name());
    return true;
}

RUNE_NATIVE(type_of_val) {
    out = Value::type(a[0].type_hash());
    return true;
}

}  // namespace

Value clone_value(const Value& v) { return shallow_clone(v); }

void install_core(ContextBuilder& cx) {
    cx.module("std")
        .function("drop", 1, drop)
        .function("clone", 1, clone)
        .function("is_readable", 1, is_readable)
        .function("is_writable", 1, is_writable)
        .function("panic", 1, panic);
    cx.module("std::mem").function("drop", 1, drop);
    cx.module("std::any").function("type_name_of_val", 1, type_name_of_val).associated(types::Type, "of_val", 1, type_of_val);
    cx.module("std::cmp").function("max", 2, native_max).function("min", 2, native_min);
}

}  // namespace rune::stdlib
