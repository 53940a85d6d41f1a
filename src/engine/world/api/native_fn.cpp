/*
 * Derives a native type's info from its bare name, pairing the name's hash with a copy of the
 * name, so equal names give equal info.
 */
#include "engine/world/api/native_fn.h"

namespace engine::world::api {

rune::TypeInfo root_type_info(std::string_view name) { return {rune::hash_type(name), std::string(name)}; }

}  // namespace engine::world::api
