#pragma once
// What the `editor` script module reads and leaves in the World lent to the running call.
// Each function borrows the World for its own body only, so none holds it while values are
// converted or another accessor runs. Only valid inside a lent call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/world.h"

namespace editor {

std::optional<engine::world::EditorFile> editor_file();
// Every open tab's file with its text as the tab holds it.
std::vector<engine::world::EditorFile> editor_open_files();
// The mods folder joined with a path relative to it.
std::filesystem::path mods_path(std::string_view relative);
// Whether the mods folder joined with `folder` holds a file mod.rn.
bool mod_has_script(std::string_view folder);
bool mods_file_exists(std::string_view relative);

void set_editor_context(std::string name);
// A path that `base::mods_relative_path` refuses clears an earlier request of the frame.
// Fails with the asset paths' message when `path` exists and its real location lies outside
// the mods folder (through a link); a path that is no mods path passes, for the caller to judge.
base::Status check_stays_in_mods(std::string_view path);
void request_open(std::string_view path);
// The running mod's earlier action with an equal label goes; the new one is appended.
void add_error_action(std::string label, rune::Value function);
// Appends a proposal of new text (CR LF as LF) from the running mod.
void queue_proposal(std::string_view relative, std::string_view text, std::string note, rune::Value change);
// Appends a deletion proposal when the path names a file; otherwise nothing.
void queue_delete_proposal(std::string_view relative, std::string note, rune::Value change);

}  // namespace editor
