#pragma once
// Experiences: reading morvic.md, listing the experiences of the mods folder, remembering the
// current and recent ones in the saves folder, and making a new one from the templates.
// Nothing is cached: every call reads its files afresh.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/experience_info.h"

namespace scripting {

// The experience named `name` (relative to `mods`), or nothing when its morvic.md is missing,
// unreadable or not UTF-8. Bad front-matter values take their defaults silently.
std::optional<ExperienceInfo> read_experience_info(const std::filesystem::path& mods, std::string_view name);

// Every experience directly in `mods` and in its namespace folders, sorted by order, then by
// title byte by byte; ties keep the listing order.
std::vector<ExperienceInfo> list_experiences(const std::filesystem::path& mods);

// The experiences of `mods` and, when given, the built-in "@morvic" ones of `builtin` that
// `mods` has none of its own for (they run in place from there), in the same order.
std::vector<ExperienceInfo> list_experiences(const std::filesystem::path& mods,
                                             const std::optional<std::filesystem::path>& builtin);

// The experience switched to last, or the home experience when none is remembered.
std::string read_current_experience(const std::filesystem::path& saves);

// Recently played experiences, newest first, never the home experience.
std::vector<std::string> recent_experiences(const std::filesystem::path& saves);

// Remembers a successful switch; file errors are ignored, since the switch already happened.
void record_experience(const std::filesystem::path& saves, std::string_view name);

// Makes a new experience folder with its morvic.md and mod.rn; false when the name is not
// allowed, is taken, or a file could not be written. The caller words the outcome.
bool create_experience(const std::filesystem::path& mods, std::string_view name, std::string_view title);

// A `mods` item of a namespaced experience names a mod of the same namespace unless it is
// already qualified or a wildcard ("*", "*mine").
std::string qualify_mod_name(std::string_view item, std::string_view experience);

// Every CR LF becomes LF; a lone CR stays.
std::string normalize_newlines(std::string_view text);

}  // namespace scripting
