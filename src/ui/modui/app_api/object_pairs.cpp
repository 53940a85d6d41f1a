/*
 * Moves the pairs into a new script object and turns a failed allocation into an error result.
 */
#include "ui/modui/app_api/object_pairs.h"

#include <new>

#include "rune/objects.h"

namespace modui::app_api {

base::Result<rune::Value> object_from_pairs(ObjectPairs pairs) {
    try {
        // The value owns the object before the map is filled, so an insert that throws still
        // releases it.
        rune::Value object = rune::Value::adopt(new rune::ObjectObj());
        auto& map = object.as<rune::ObjectObj>()->map;
        for (auto& [key, value] : pairs) map.insert(std::move(key), std::move(value));
        return object;
    } catch (const std::bad_alloc&) {
        return base::fail("out of memory");
    }
}

}  // namespace modui::app_api
