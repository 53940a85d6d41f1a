#pragma once
// The World's side of mod screens: finding or making a mod's screen by name.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"

namespace engine::world {

// A closed screen called `name` whose files are found in `dir`, with a new root element of
// the tag "screen" (unit when the script context has no Element type).
Screen make_screen(std::string name, std::filesystem::path dir, const NativeTypeRef& element_type);

// The running mod's screen called `name` (compared byte for byte), made and listed the first
// time with the running mod's folder.
base::Result<rune::Shared<Screen>> screen_for_running_mod(World& world, std::string_view name,
                                                          const NativeTypeRef& screen_type,
                                                          const NativeTypeRef& element_type);

}  // namespace engine::world
