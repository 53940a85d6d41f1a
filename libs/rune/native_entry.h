#pragma once
// A registered native function: a plain function pointer for the standard library, or a
// callable carrying state for typed host wrappers. The VM checks the argument count
// before the call, so bodies only convert arguments; a native that fails raises the
// error on the VM and returns false.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rune/hash.h"
#include "rune/value.h"

namespace rune {

class Vm;

using NativeFn = bool (*)(Vm& vm, Value* args, uint32_t argc, Value& out);
// The same for natives that carry state (typed wrappers, captured host handles).
using NativeCall = std::function<bool(Vm& vm, Value* args, uint32_t argc, Value& out)>;

// The self-contained methods whose common case is smaller than any call: a method site that
// holds one works that case out itself (a Vec or String readable for its length, a Vec
// writable with room left for a push, a Some for its unwrap, a Vec's pop whose Option is
// unwrapped at once, a readable map's lookup or a writable one's removal of a hashable key) and
// calls the native for anything else, which raises every error. Those that make an Option come
// last, from VecPop on, so that a site tells them by one comparison.
enum class InlineMethod : uint8_t {
    None,
    VecLen,
    VecIsEmpty,
    VecPush,
    StringLen,
    StringIsEmpty,
    OptionUnwrap,
    MapContainsKey,
    SetContains,
    SetRemove,
    VecPop,
    MapGet,
    MapRemove,
};

struct NativeEntry {
    static constexpr int32_t kAnyArity = -1;
    Hash hash;
    std::string name;    // the item path, "::std::vec::Vec::push" or "::std::io::println"
    int32_t arity;       // counts the receiver of instance functions
    NativeFn fn;         // either this
    NativeCall call{};   // or this
    std::vector<std::string> arg_names{};  // `self` first for methods
    std::vector<std::string> docs{};       // documentation lines, as written
    // What each argument must be, as the reference shows it ("float", "string", ...); "" where
    // only the context knows (a native type), and empty for a raw function.
    std::vector<std::string> arg_kinds{};
    // What it returns, where its type says and the reference shows it: "Option" for a function
    // that answers `Some(...)` or `None`, "" for anything else.
    std::string returns{};
    // For a pure function of a float receiver (`sqrt`): the same as a plain C++ function,
    // which a method site on a float calls directly.
    double (*on_f64)(double) = nullptr;
    // For `i64::cmp`: plain integer order, which a method site on two i64 works out itself.
    bool orders_i64 = false;
    // For a small function that calls no script, nor anything that could, and under a memory
    // limit counts every buffer it changes itself and returns only values counted as they were
    // made (a map's lookup, an Option's unwrap): the VM calls it with the budget's count left
    // in the dispatch loop, and measures none of its arguments and result again after it, both
    // of which would cost such a function as much as its own work. It reads its arguments and
    // never takes one out of its slot: called on a local receiver alone (`v.len()`), it is
    // given the local's own slot rather than a copy.
    bool self_contained = false;
    // Set only on a self-contained native.
    InlineMethod inline_method = InlineMethod::None;
    // Whether the host refuses it to all but some of its scripts (it checks that itself), so
    // that the reference can say so.
    bool reserved = false;

    bool invoke(Vm& vm, Value* args, uint32_t argc, Value& out) const {
        return fn ? fn(vm, args, argc, out) : call(vm, args, argc, out);
    }
};

}  // namespace rune
