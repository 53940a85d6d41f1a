#pragma once
// A script field backed by one member of a native record: a read handler that copies it out
// and, when settable, a write handler that takes a value of the member's own kind (any other
// kind is refused with the engine's type error, and the member keeps its value).
#include <string_view>
#include <utility>

#include "rune/module.h"

namespace modui {

template <typename M, typename T>
void field(rune::TypeBuilder<T>& type, std::string_view name, M T::*member, bool settable) {
    type.getter(name, [member](const T& self) { return self.*member; });
    if (settable) type.setter(name, [member](T& self, M value) { self.*member = std::move(value); });
}

}  // namespace modui
