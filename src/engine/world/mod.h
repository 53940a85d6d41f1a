#pragma once
// Path rules for the files that mods name. Only the syntactic clean-up is here so far.
#include <filesystem>
#include <optional>
#include <string_view>

namespace engine::world {

// The relative path made of the text's plain names, or nothing for an empty text, a
// backslash, a colon, an absolute path, a ".." or a text without any plain name.
std::optional<std::filesystem::path> clean_relative_path(std::string_view text);

}  // namespace engine::world
