#pragma once
// Host access to the registered script types that the World lists: the object in a value,
// borrowed without failing loudly, so a walk over the World's lists skips what a script holds.
#include <optional>

#include "rune/native.h"

namespace engine::world {

// A shared borrow of the T in `value`, or none when it is no T or is held for writing.
template <typename T>
std::optional<rune::Ref<T>> read_object(const rune::Value& value) {
    const auto handle = rune::Shared<T>::from(value);
    if (!handle) return std::nullopt;
    return handle->try_read();
}

// An exclusive borrow of the T in `value`, or none when it is no T or is borrowed at all.
template <typename T>
std::optional<rune::Mut<T>> write_object(const rune::Value& value) {
    const auto handle = rune::Shared<T>::from(value);
    if (!handle) return std::nullopt;
    return handle->try_write();
}

}  // namespace engine::world
