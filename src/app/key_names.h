#pragma once
// Keys by SDL's names: the names World inputs use, and which keys are function keys.
#include <SDL3/SDL_keycode.h>

#include <string_view>

namespace app {

// "F" followed by one or more decimal digits ("F1" .. "F24").
bool is_function_key_name(std::string_view name);
bool is_function_key(SDL_Keycode key);

}  // namespace app
