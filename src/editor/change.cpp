/*
 * Wraps a proposal's path and status into one shared script object, handing on the result of
 * creating it.
 */
#include "editor/change.h"

#include <utility>

#include "engine/world/world.h"

namespace editor {

base::Result<rune::Shared<Change>> change_object(const std::shared_ptr<const rune::NativeType>& type,
                                                 std::string path, std::string status) {
    // The initialiser follows the struct's order, status before path, the reverse of the
    // parameters.
    return engine::world::new_native(type, Change{std::move(status), std::move(path), rune::Value::unit()});
}

}  // namespace editor
