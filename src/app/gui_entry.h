#pragma once
#include <string>
#include <vector>

namespace app {

// The desktop application: resolves the data folders, opens the log and runs the run loop.
// Returns 0 when the app closed normally. When another app holds the data folder, it hands
// that app the join links among `args` (status 0) or says that it runs (status 1), in one line,
// and returns without touching the folder. A fatal error is logged, shown in a message box
// (not in an unattended run: scripted input or a screenshot, or no keyboard and no mouse) and
// ends the process with status 1.
int run_gui(const std::vector<std::string>& args);

// A fatal error's message box text: the error, an empty line, then where the log is.
std::string fatal_message_text(const std::string& error, const std::string& log_file);

}  // namespace app
