/*
 * Declares one installer for each standard module, all taking the same ContextBuilder by
 * reference, so a module registers its types and functions by writing into that shared builder.
 * The forward declaration is enough here because the class is only used through references.
 */
#pragma once
// The standard modules, one file each. install_all registers them in dependency order.
namespace rune {
class ContextBuilder;
}

namespace rune::stdlib {

void install_core(ContextBuilder& cx);
void install_io(ContextBuilder& cx);
void install_string(ContextBuilder& cx);
void install_vec(ContextBuilder& cx);
void install_bytes(ContextBuilder& cx);
void install_object(ContextBuilder& cx);
void install_tuple(ContextBuilder& cx);
void install_option(ContextBuilder& cx);
void install_result(ContextBuilder& cx);
void install_iter(ContextBuilder& cx);
void install_range(ContextBuilder& cx);
void install_int(ContextBuilder& cx);
void install_float(ContextBuilder& cx);
void install_char(ContextBuilder& cx);
void install_collections(ContextBuilder& cx);
void install_vec_deque(ContextBuilder& cx);
void install_generator(ContextBuilder& cx);

void install_all(ContextBuilder& cx);

}  // namespace rune::stdlib
