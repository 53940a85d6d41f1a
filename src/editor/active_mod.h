#pragma once
// The mod of the active tab as the sharing window sees it, and the pick-up of a mod whose
// folder the submit dialog moved under a new name.
#include <optional>

#include "cloud/account_sharing.h"
#include "editor/editor.h"

namespace editor {

// The first listed mod holding the active tab (a folder mod by its folder, a single-file
// mod by its file), with a hash over that mod's open tabs in tab order: each one's path,
// whether it has a modified time, the time, and whether it has unsaved edits.
std::optional<cloud::ActiveModSummary> active_mod_summary(const Editor& editor);

// Takes a finished move out of the cloud state: the tabs inside the old folder point into the
// new one, the runner rescans, and a running experience of the old name runs under the new one.
void pick_up_mod_move(Editor& editor, scripting::ModRunner& runner, engine::world::World& world);

}  // namespace editor
