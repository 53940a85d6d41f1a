#pragma once
// SDL's lifetime as owned values: the context (SDL_Init .. SDL_Quit) and one handle per
// subsystem, released in the reverse order of their creation.
#include <SDL3/SDL_init.h>

#include <string_view>
#include <utility>

#include "base/result.h"

namespace app {

struct SdlContext {
    SdlContext() = default;
    SdlContext(const SdlContext&) = delete;
    SdlContext& operator=(const SdlContext&) = delete;
    ~SdlContext() { SDL_Quit(); }
};

// Refuses to start SDL anywhere but on the main thread.
base::Status start_sdl();

class SdlSubsystem {
public:
    static base::Result<SdlSubsystem> init(SDL_InitFlags flags);
    SdlSubsystem(SdlSubsystem&& other) noexcept : flags_(std::exchange(other.flags_, 0)) {}
    SdlSubsystem& operator=(SdlSubsystem&&) = delete;
    ~SdlSubsystem() {
        if (flags_) SDL_QuitSubSystem(flags_);
    }

private:
    explicit SdlSubsystem(SDL_InitFlags flags) : flags_(flags) {}
    SDL_InitFlags flags_ = 0;
};

}  // namespace app
