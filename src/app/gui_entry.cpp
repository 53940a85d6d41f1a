#include "app/gui_entry.h"

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_messagebox.h>
#include <SDL3/SDL_mouse.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/data_dirs.h"
#include "app/run_loop.h"
#include "base/files.h"
#include "cloud/join_link.h"
#include "sys/instance_lock.h"
#include "sys/link_inbox.h"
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

// Another app runs on this data folder: its join links go to it, and nothing here touches the
// folder's files. The status for the process.
int defer_to_running_app(const std::vector<std::string>& args, const DataDirs& dirs) {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (cloud::parse_join_link(args[i])) links.push_back(args[i]);
    const std::string folder = base::path_to_utf8(dirs.log_file.parent_path().empty() ? "." : dirs.log_file.parent_path());
    if (!links.empty() && sys::send_to_running_app(dirs.log_file, links)) {
        std::fprintf(stderr, "Morvic is already running on the data folder %s: the join link went to it\n",
                     folder.c_str());
        return 0;
    }
    std::fprintf(stderr, "Morvic is already running on the data folder %s, so this one ends\n", folder.c_str());
    return 1;
}

// The run itself, once the data folder is this app's. An allocation that fails anywhere on
// the way (a start with little memory left) ends it with a message instead of uncaught; what
// ran out is given back by the unwinding, so the message itself has room.
base::Status run_holding_folder(DataDirs dirs) {
    try {
        dirs.install_builtin();
        std::optional<sys::LinkInbox> inbox;
        if (base::Result<sys::LinkInbox> listening = sys::LinkInbox::listen(dirs.log_file, cloud::set_pending_join_link))
            inbox = std::move(*listening);
        else
            sys::log_info(fmt::format("join links opened while the app runs can't reach it: {}", listening.error()));
        return run_app(std::move(dirs));
    } catch (const std::bad_alloc&) {
        return base::fail("out of memory");
    }
}

}  // namespace

int run_gui(const std::vector<std::string>& args) {
    DataDirs dirs = DataDirs::locate(args);
    const std::string log_file = base::path_to_utf8(dirs.log_file);
    std::error_code ignored;  // a folder that cannot be made leaves the log without its file
    if (dirs.log_file.has_parent_path()) std::filesystem::create_directories(dirs.log_file.parent_path(), ignored);
    // Held for the whole run. Taken before the log is opened, which empties it.
    const sys::InstanceLock lock = sys::InstanceLock::take(dirs.lock_file());
    if (lock.held_elsewhere()) return defer_to_running_app(args, dirs);
    // A start under sudo leaves the log owned by another user; a folder or a dangling link may
    // stand in its place. The user is told here, on the console and in the window.
    if (const base::Status opened = sys::open_log_file(dirs.log_file); !opened)
        sys::log_problem("log", fmt::format("{}; this run's log is shown only here and on the console", opened.error()));
    if (lock.failure())
        sys::log_problem("lock", fmt::format("{} can't be taken ({}): a second app on this data folder would not be "
                                             "noticed", base::path_to_utf8(dirs.lock_file()), *lock.failure()));
    base::Status result = run_holding_folder(std::move(dirs));
    if (result) return 0;
    sys::log_problem("fatal", result.error());
    const std::string text = fatal_message_text(result.error(), log_file);
    // Without a display the box can't appear, and in an unattended run it would wait for a
    // click that never comes; the log line above is then all that remains.
    if (!unattended_run()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Morvic", text.c_str(), nullptr);
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace app
