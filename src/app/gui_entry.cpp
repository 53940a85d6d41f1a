#include "app/gui_entry.h"

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_messagebox.h>
#include <SDL3/SDL_mouse.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "app/data_dirs.h"
#include "app/run_loop.h"
#include "base/files.h"
#include "sys/log.h"
#include "sys/process.h"

namespace app {

std::string fatal_message_text(const std::string& error, const std::string& log_file) {
    return fmt::format("{}\n\nSee {}", error, log_file);
}

namespace {

bool unattended_run() {
    for (const char* name : {"MORVIC_SCREENSHOT", "MORVIC_KEYS", "MORVIC_TAPS"})
        if (sys::environment_variable(name)) return true;
    // Nobody could click the box away without a keyboard or a mouse.
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;  // no display: the box fails at once anyway
    const bool no_input = !SDL_HasKeyboard() && !SDL_HasMouse();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return no_input;
}

}  // namespace

void run_gui(const std::vector<std::string>& args) {
    DataDirs dirs = DataDirs::resolve(args);
    const std::string log_file = base::path_to_utf8(dirs.log_file);
    sys::open_log_file(dirs.log_file);
    base::Status result = run_app(std::move(dirs));
    if (result) return;
    sys::log_problem("fatal", result.error());
    const std::string text = fatal_message_text(result.error(), log_file);
    // Without a display the box can't appear, and in an unattended run it would wait for a
    // click that never comes; the log line above is then all that remains.
    if (!unattended_run()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvic", text.c_str(), nullptr);
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace app
