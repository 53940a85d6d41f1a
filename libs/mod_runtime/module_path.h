#pragma once
// Natives added through ContextBuilder::module are callable, but the compiler resolves the
// first segment of a path such as `math::sin` only through modules the context knows by
// path. Installing an empty module of that path makes it known.
#include <string>

#include "rune/context.h"
#include "rune/module.h"

namespace mod_runtime {

inline void declare_module_path(rune::ContextBuilder& context, std::string path) {
    // An empty module registers no functions, constants or types, so it cannot conflict.
    (void)context.install(rune::Module(std::move(path)));
}

}  // namespace mod_runtime
