/*
 * Hands each NativeFn row to the rune module's builder, as a free function or as an instance
 * function of a given type.
 */
#include "mod_runtime/native_record.h"

namespace mod_runtime {

base::Status add_functions(rune::Module& module, std::span<const NativeFn> rows) {
    for (const NativeFn& row : rows) {
        module.raw_function(row.name, row.arity, row.call)
            .args(row.args)
            .docs(row.docs)
            .kinds(row.kinds)
            .returns(row.returns)
            .reserved(row.built_in_only);
        // The status is read after every row, so a refusal ends the loop with its error; the rows
        // before it have already been handed over and are not taken back here.
        TRY_VOID(module.status());
    }
    return {};
}

base::Status add_methods(rune::Module& module, const rune::TypeInfo& type, std::span<const NativeFn> rows) {
    for (const NativeFn& row : rows) {
        module.raw_method(type, row.name, row.arity, row.call)
            .args(row.args)
            .docs(row.docs)
            .kinds(row.kinds)
            .returns(row.returns)
            .reserved(row.built_in_only);
        TRY_VOID(module.status());
    }
    return {};
}

}  // namespace mod_runtime
