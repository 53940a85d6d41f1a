#include "app/run_loop.h"

#include "app/shell.h"

namespace app {

base::Status run_app(DataDirs dirs) {
    std::unique_ptr<Shell> shell = TRY(start_shell(std::move(dirs)));
    for (;;) {
        base::Result<FrameEnd> end = run_frame(*shell);
        if (!end) {
            // A fatal error: everything is released, but the window placement is not saved.
            shell->pending_screenshot.reset();
            shell.reset();
            return base::fail(std::move(end).error());
        }
        if (*end == FrameEnd::Quit) break;
    }
    shell->pending_screenshot.reset();
    if (shell->placement) shell->placement->finish(shell->win(), shell->saves);
    shell.reset();
    return {};
}

}  // namespace app
