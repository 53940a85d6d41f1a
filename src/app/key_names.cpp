/*
 * Recognises function keys by the name SDL gives them: "F12" passes, while "F" alone and "Find" do
 * not.
 */
#include "app/key_names.h"

#include <SDL3/SDL_keyboard.h>

#include <algorithm>

namespace app {

bool is_function_key_name(std::string_view name) {
    if (name.size() < 2 || name.front() != 'F') return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_function_key(SDL_Keycode key) { return is_function_key_name(SDL_GetKeyName(key)); }

}  // namespace app
