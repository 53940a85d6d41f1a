#pragma once
// The one gate for paths that scripts and replies name inside the mods folder. Paths are
// judged by the Windows rules on every platform, so a path that would leave the folder there
// is refused here too.
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// The path without its leading "./"s, or nothing when it is absolute, carries a drive or a
// root, has a ".." component (with '/' or '\' as separator), begins with a "." component
// ("." itself, ".\x") or holds a NUL byte.
std::optional<std::string> mods_relative_path(std::string_view path);

}  // namespace editor
