/*
 * Cuts the reference section out as a view into the caller's text, which must therefore outlive
 * the result.
 */
#include "engine/world/reference_text.h"

namespace engine::world {

std::string_view reference_text(std::string_view readme) {
    const size_t start = readme.find("## Reference");
    if (start == std::string_view::npos) return readme;
    const size_t end = readme.find("\n## Tips", start);
    return readme.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace engine::world
