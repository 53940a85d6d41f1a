#pragma once
#include <string_view>

#include "app/cli.h"

namespace app {

// The first arguments that make the executable a command-line tool instead of the app: the
// test runner's and the server verbs.
inline bool is_console_verb(std::string_view arg) { return arg == "test" || app::cli::is_verb(arg); }

}  // namespace app
