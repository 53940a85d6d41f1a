/*
 * Registers the standard library on one ContextBuilder by calling each module's installer in turn,
 * so a module whose installer is not called here stays unregistered by install_all.
 */
#include "rune/stdlib/modules.h"

namespace rune::stdlib {

void install_all(ContextBuilder& cx) {
    install_core(cx);
    install_io(cx);
    install_string(cx);
    install_vec(cx);
    install_bytes(cx);
    install_object(cx);
    install_tuple(cx);
    install_option(cx);
    install_result(cx);
    install_iter(cx);
    install_range(cx);
    install_int(cx);
    install_float(cx);
    install_char(cx);
    install_collections(cx);
    install_vec_deque(cx);
    install_generator(cx);
}

}  // namespace rune::stdlib
