#pragma once
// The state panel: a running mod's state as a foldable tree whose numbers, flags and texts can
// be changed while the game runs, watched paths above it, and Pause, Run and Step. It keeps
// nothing between frames beyond the Editor's fields: every frame the shown mod is chosen and
// its state read anew, and what the widgets asked for is carried out after drawing.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/editor.h"
#include "editor/state_path.h"
#include "editor/window_layout.h"

namespace scripting {
class ModRunner;
}

namespace editor::state_panel {

// At most this many rows a frame, and this many children of one container.
inline constexpr std::size_t kMaxRows = 4000;
inline constexpr std::size_t kMaxChildren = 200;
// Texts longer than this are edited in a text area instead of a one-line field.
inline constexpr std::size_t kEditableTextBytes = 65536;

// The names of the runner's mods that are loaded and switched on, in the runner's order.
std::vector<std::string> running_names(const scripting::ModRunner& runner);
// The pick, else the experience's own mod, else the active tab's mod, else the first running
// mod outside "@morvic/", else the first running mod; each only while it runs.
std::optional<std::string> shown_mod(const Editor& editor, const scripting::ModRunner& runner,
                                     const std::vector<std::string>& running);

struct Replace {
    StatePath path;
    rune::Value value;
};
struct Watch {
    std::string path;
};
struct Unwatch {
    std::string path;
};
using StateEdit = std::variant<Replace, Watch, Unwatch>;

// Carries out the frame's requests in order; a failed change sets `state_message`.
void apply_edits(Editor& editor, const rune::Value& state, std::vector<StateEdit> edits);

// The panel's size: along the bottom edge (height) or the right edge (width) of `available`,
// beside the code at most half of it.
PanelExtent panel_extent(bool along_bottom, float available);

// The panel's inside for one frame: the shown mod chosen, then the body.
void state_panel(Editor& editor, const scripting::ModRunner& runner);
// The control row, the failure line, and the shown mod's watches and tree.
void state_panel_ui(Editor& editor, const scripting::ModRunner& runner, const std::vector<std::string>& running,
                    const std::optional<std::string>& shown);
// "Mod" and its chooser, Pause or Run, and Step.
void run_controls(Editor& editor, const std::optional<std::string>& shown, const std::vector<std::string>& running);

// The rows of a state: one per field of an object state, or one line for any other value.
struct TreeDraw {
    RecentTexts& recent;
    std::vector<StateEdit>& edits;
    std::string mod;
    Clock::time_point now;
    highlight::LayoutCache& long_text;
};
void value_tree(TreeDraw& draw, const rune::Value& state);
// One watch row: "✕", the path and its item's short text ("—" when nothing is there).
void watch_row(TreeDraw& draw, const std::string& path, const rune::Value& state);

}  // namespace editor::state_panel
