#pragma once
// The script interface reference inside the mods folder's README.md.
#include <string_view>

namespace engine::world {

// From "## Reference" up to the line break before the next "## Tips"; the whole text when
// there is no "## Reference".
std::string_view reference_text(std::string_view readme);

}  // namespace engine::world
