/*
 * Looks up the running mod's screen in the World's list and, on a miss, builds one, wraps it as a
 * script object and lists it.
 */
#include "engine/world/screens.h"

#include <utility>

#include "engine/world/native_handles.h"

namespace engine::world {

Screen make_screen(std::string name, std::filesystem::path dir, const NativeTypeRef& element_type) {
    Screen screen;
    screen.name = std::move(name);
    screen.dir = std::move(dir);
    if (element_type) screen.root = rune::Shared<Element>::make(element_type, new_element("screen", "")).value();
    return screen;
}

base::Result<rune::Shared<Screen>> screen_for_running_mod(World& world, std::string_view name,
                                                          const NativeTypeRef& screen_type,
                                                          const NativeTypeRef& element_type) {
    // The owner is compared as well, so two mods can each have a screen of the same name.
    for (const ScreenEntry& entry : world.screens)
        if (entry.owner == world.current_mod && entry.name == name) return entry.screen;
    auto screen = TRY(new_native(screen_type, make_screen(std::string(name), world.folders.running_mod, element_type)));
    // Reached only when new_native succeeded: TRY returns its error first, which leaves the list
    // unchanged.
    world.screens.push_back({std::string(name), world.current_mod, screen});
    return screen;
}

}  // namespace engine::world
