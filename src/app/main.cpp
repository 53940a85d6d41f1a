// The one executable is both the desktop app and a command-line tool.
#include <string>
#include <vector>

#include "app/gui_entry.h"
#include "base/allocator.h"
#include "app/verbs.h"
#include "base/text.h"
#include "app/cli.h"
#include "scripting/modtest.h"
#include "sys/process.h"

int main(int argc, char** argv) {
    base::keep_freed_memory();
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    // Arguments that aren't valid UTF-8 get replacement characters rather than a crash.
    for (int i = 0; i < argc; ++i) args.push_back(base::to_valid_utf8(argv[i]));

    if (args.size() >= 2 && app::is_console_verb(args[1])) sys::attach_parent_console();

    if (std::optional<int> status = scripting::cli_test(args)) return *status;
    if (std::optional<int> status = app::cli::run(args)) return *status;
    return app::run_gui(args);
}
