#pragma once
// The pure rules for paths that mods, scripts and replies name inside the mods folder. They
// read no file. Paths are judged by the Windows rules on every platform, so a path that would
// leave the folder there is refused here too. Each rule keeps the refusals of the callers it
// was written for; they differ, so they stand side by side.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The relative path made of the text's plain names, or nothing for an empty text, a
// backslash, a colon, an absolute path, a ".." or a text without any plain name.
std::optional<std::filesystem::path> safe_relative_path(std::string_view text);

// Whether `path` is `root` or lies below it, compared component by component.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& path);

// The path without its leading "./"s, or nothing when it is absolute, carries a drive or a
// root, has a ".." component (with '/' or '\' as separator), begins with a "." component
// ("." itself, ".\x") or holds a NUL byte.
std::optional<std::string> mods_relative_path(std::string_view path);

}  // namespace base
