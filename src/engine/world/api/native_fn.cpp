#include "engine/world/api/native_fn.h"

namespace engine::world {

base::Status add_functions(rune::Module& module, std::span<const NativeFn> rows) {
    for (const NativeFn& row : rows) {
        module.raw_function(row.name, row.arity, row.call).args(row.args).docs(row.docs).kinds(row.kinds);
        TRY_VOID(module.status());
    }
    return {};
}

base::Status add_methods(rune::Module& module, const rune::TypeInfo& type, std::span<const NativeFn> rows) {
    for (const NativeFn& row : rows) {
        module.raw_method(type, row.name, row.arity, row.call).args(row.args).docs(row.docs).kinds(row.kinds);
        TRY_VOID(module.status());
    }
    return {};
}

rune::TypeInfo root_type_info(std::string_view name) { return {rune::hash_type(name), std::string(name)}; }

}  // namespace engine::world
