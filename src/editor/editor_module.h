#pragma once
// The `editor` script module: how built-in mods read the editor's file, the problems and the
// mods folder, and leave requests and proposals for the editor in the World. It writes no
// file and never touches the editor itself.
#include "base/result.h"
#include "rune/module.h"

namespace editor {

base::Result<rune::Module> register_editor_module();

}  // namespace editor
