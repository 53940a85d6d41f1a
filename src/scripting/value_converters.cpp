#include "scripting/value_converters.h"

#include <new>

#include "rune/value_helpers.h"

namespace scripting {

// The engine allocates with operator new: running out of memory is the one failure here,
// and it must not cross into the script call as an exception.
base::Result<rune::Value> object_from_pairs(std::vector<std::pair<std::string, rune::Value>> pairs) {
    try {
        return rune::make_object(std::move(pairs));
    } catch (const std::bad_alloc& error) {
        return base::fail(error.what());
    }
}

rune::Value strings_to_value(std::vector<std::string> strings) {
    try {
        std::vector<rune::Value> items;
        items.reserve(strings.size());
        for (std::string& s : strings) items.push_back(rune::make_string(std::move(s)));
        return rune::make_vec(std::move(items));
    } catch (const std::bad_alloc&) {
        return rune::Value();
    }
}

rune::Value list_to_value(std::vector<rune::Value> values) {
    try {
        return rune::make_vec(std::move(values));
    } catch (const std::bad_alloc&) {
        return rune::Value();
    }
}

}  // namespace scripting
