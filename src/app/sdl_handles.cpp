/*
 * Starts SDL and its subsystems, handing failures back as error values.
 */
#include "app/sdl_handles.h"

#include <SDL3/SDL_error.h>

namespace app {

base::Status start_sdl() {
    if (!SDL_Init(0)) return base::fail(SDL_GetError());
    if (!SDL_IsMainThread()) {
        // SDL_Init has already succeeded, so this failure path must undo it before returning.
        SDL_Quit();
        return base::fail("SDL must be started on the main thread");
    }
    return {};
}

base::Result<SdlSubsystem> SdlSubsystem::init(SDL_InitFlags flags) {
    if (!SDL_InitSubSystem(flags)) return base::fail(SDL_GetError());
    return SdlSubsystem(flags);
}

}  // namespace app
