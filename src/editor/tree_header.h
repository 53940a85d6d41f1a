#pragma once
// The two rows above the mods and files tree: the header naming the running experience with
// the focus toggle and "+ New" at its right end, and the sync line that counts the mods out
// of step with the server.
#include <string_view>

namespace editor {
class Editor;
}

namespace editor::tree {

// "MODS · {}" with the part of the experience name after its last "/", or "MODS".
void tree_header(std::string_view experience, Editor& editor);

// "Sync: ↑ {} · ↓ {} · ⇅ {}", each part only when its count is above 0, as a small button
// that sets `publishing_open`.
void sync_status(int up, int down, int diverged, bool& publishing_open);

}  // namespace editor::tree
