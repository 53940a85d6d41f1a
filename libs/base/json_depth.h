#pragma once
// How deeply a JSON text nests, found without parsing it, so that text from outside can be
// refused before a recursive reader or writer meets it.
#include <cstddef>
#include <string_view>

namespace base {

// The deepest nesting of arrays and objects, counting brackets outside strings; whether the
// text is JSON at all is the parser's to say.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace base
