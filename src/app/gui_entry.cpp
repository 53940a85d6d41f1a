#include "app/gui_entry.h"

#include <SDL3/SDL_messagebox.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "app/data_dirs.h"
#include "app/run_loop.h"
#include "base/files.h"
#include "sys/log.h"

namespace app {

std::string fatal_message_text(const std::string& error, const std::string& log_file) {
    return fmt::format("{}\n\nSee {}", error, log_file);
}

void run_gui(const std::vector<std::string>& args) {
    DataDirs dirs = DataDirs::resolve(args);
    const std::string log_file = base::path_to_utf8(dirs.log_file);
    sys::open_log_file(dirs.log_file);
    base::Status result = run_app(std::move(dirs));
    if (result) return;
    sys::log_problem("fatal", result.error());
    const std::string text = fatal_message_text(result.error(), log_file);
    // Without a display the box can't appear; the log line above is then all that remains.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvic", text.c_str(), nullptr);
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace app
