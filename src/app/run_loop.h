#pragma once
#include "app/data_dirs.h"
#include "base/result.h"

namespace app {

// The application's run loop: owns SDL and the window for the whole run. Returns nothing on
// a normal quit and the error of a fatal failure.
base::Status run_app(DataDirs dirs);

}  // namespace app
