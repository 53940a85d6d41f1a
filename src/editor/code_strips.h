#pragma once
// The two strips along the bottom of the code panel that tie the open file to its mod: the
// tests panel (lowest) and the mod's current problems with their error-action buttons above
// it. They show only for a file of a mod.
#include <optional>
#include <string>

#include "editor/tests_panel.h"

namespace editor {
class Editor;
}

namespace editor::code_panel {

// What the tests strip asked for in a frame, for after the code view is drawn: the jump
// opens a file, which may replace the tab the view is drawing.
struct StripRequests {
    RunRequest run;
    std::optional<GotoTarget> jump;
};

// Draws the strips of the file's mod along the bottom of [top, bottom) of the current window
// and returns the top of what they took (`bottom` when neither shows). A chosen error action
// goes to the editor's error-action runs at once.
float code_strips(Editor& editor, const std::optional<std::string>& mod, float top, float bottom,
                  StripRequests& requests);
// Starts the run and opens the jump's file with its line waiting in the tests panel.
void apply_strip_requests(Editor& editor, const std::string& mod, StripRequests requests);

}  // namespace editor::code_panel
