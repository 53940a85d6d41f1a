/*
 * Non-template error helpers for the argument and result conversions, which return the two
 * raisers' result directly as their own.
 */
#include "rune/bind.h"

namespace rune::bind {

std::string native_name(Vm& vm, const void* tag) {
    auto t = vm.context().native_type(tag);
    return t ? t->info.name : "unregistered native type";
}

// `v` must hold a heap value, because the message quotes its heap header's snapshot.
bool borrow_failed(Vm& vm, uint32_t k, const Value& v, bool exclusive) {
    std::string s = v.heap()->snapshot();
    return vm.fail_argument(k, exclusive ? err::cannot_write(s) : err::cannot_read(s));
}

bool unregistered(Vm& vm) {
    return vm.fail(VmError{ErrorKind::Other, "A native function returned a type that the context does not know", {}, {}});
}

}  // namespace rune::bind
