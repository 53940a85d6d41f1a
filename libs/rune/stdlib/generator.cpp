// Generators run on their own execution state; next() and resume() continue it.
#include "rune/context.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/iterators.h"
#include "rune/stdlib/modules.h"

namespace rune::stdlib {
namespace {

// Describes one GeneratorState variant as a tuple struct with a single field. Both variants carry
// the hash of the enum as their type and differ in name and variant_hash.
TypeRecord state_record(const char* variant) {
    TypeRecord r;
    r.type = TypeInfo{types::GeneratorState.hash, std::string("GeneratorState::") + variant};
    r.variant_hash = hash_type(std::string("::std::ops::generator::GeneratorState::") + variant);
    r.shape = TypeRecord::Shape::Tuple;
    r.arity = 1;
    return r;
}

// Static because the structs made by gen_resume refer to the record by pointer and may outlive the
// call.
const TypeRecord& yielded_record() {
    static const TypeRecord r = state_record("Yielded");
    return r;
}

const TypeRecord& complete_record() {
    static const TypeRecord r = state_record("Complete");
    return r;
}

bool self_generator(Vm& vm, Value* a, GeneratorObj*& out) {
    return arg(vm, a, 0, Kind::Generator, types::Generator, out);
}

// Resumes with unit and reports a yield as Some. The value a generator returns at its end is
// dropped here and gives None; gen_resume is the way to see it.
RUNE_NATIVE(gen_next) {
    GeneratorObj* g = nullptr;
    if (!self_generator(vm, a, g)) return false;
    if (g->completed) return out = make_none(), true;
    Value v;
    bool yielded{};
    if (!vm.resume_generator(*g, Value(), v, yielded)) return false;
    out = yielded ? make_some(std::move(v)) : make_none();
    return true;
}

RUNE_NATIVE(gen_resume) {
    GeneratorObj* g = nullptr;
    if (!self_generator(vm, a, g)) return false;
    Value v;
    bool yielded{};
    if (!vm.resume_generator(*g, a[1], v, yielded)) return false;
    // Unlike gen_next, the final value is kept: a yield arrives as Yielded(v), the return as
    // Complete(v).
    const TypeRecord& rec = yielded ? yielded_record() : complete_record();
    out = Value::adopt_bufferless(StructObj::make(&rec, &v, 1));
    return true;
}

// Lets a generator serve where an iterator is wanted. It holds the same generator object, not a
// copy, so steps taken here and direct next() or resume() calls advance one shared state. next
// answers 1 for an item, 0 for the end and -1 for a failure.
struct GeneratorIter : IteratorObj {
    Value generator;
    explicit GeneratorIter(Value g) : IteratorObj(&types::GeneratorIter), generator(std::move(g)) {}
    int next(Vm& vm, Value& out) override {
        auto* g = generator.as<GeneratorObj>();
        // Tested before resuming, so asking again after the end gives 0 again instead of entering
        // a finished generator.
        if (g->completed) return 0;
        bool yielded{};
        Value v;
        if (!vm.resume_generator(*g, Value(), v, yielded)) return -1;
        if (!yielded) return 0;
        out = std::move(v);
        return 1;
    }
};

RUNE_NATIVE(gen_iter) {
    GeneratorObj* g = nullptr;
    return self_generator(vm, a, g) && iter_generator(vm, a[0], out);
}

}  // namespace

bool iter_generator(Vm&, const Value& generator, Value& out) {
    out = Value::adopt(new GeneratorIter(generator));
    return true;
}

void install_generator(ContextBuilder& cx) {
    cx.module("std::ops::generator")
        .method(types::Generator, "next", 1, gen_next)
        .method(types::Generator, "resume", 2, gen_resume)
        .method(types::Generator, "iter", 1, gen_iter)
        .method(types::Generator, "into_iter", 1, gen_iter);
}

}  // namespace rune::stdlib
