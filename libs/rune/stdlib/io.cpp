// Output goes to the VM's sink, which the host chooses.
#include "rune/context.h"
#include "rune/value_format.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/modules.h"

namespace rune::stdlib {
namespace {

RUNE_NATIVE(print) {
    std::string text;
    if (!display(vm, a[0], text)) return false;
    vm.write_output(text);
    return true;
}

RUNE_NATIVE(println) {
    std::string text;
    if (!display(vm, a[0], text)) return false;
    text += '\n';
    vm.write_output(text);
    return true;
}

// Each argument's Debug form on its own line; returns unit, not its argument.
RUNE_NATIVE(dbg) {
    std::string text;
    for (uint32_t i = 0; i < argc; ++i) {
        debug(a[i], text);
        text += '\n';
    }
    vm.write_output(text);
    return true;
}

}  // namespace

void install_io(ContextBuilder& cx) {
    cx.module("std::io").function("print", 1, print).function("println", 1, println).function("dbg", NativeEntry::kAnyArity, dbg);
}

}  // namespace rune::stdlib
