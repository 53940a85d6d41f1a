#pragma once
// The "## Reference" section of the mod author's guide (mods/README.md), made from what the
// script context registers: every function, type and field a mod reaches, with argument names,
// kinds and documentation lines. Generated, so that the guide never drifts from the code.
#include <string>
#include <string_view>

#include "base/result.h"
#include "rune/context.h"

namespace scripting {

// The section for every module of the context except the engine's standard library, grouped
// by module (the root first) and then by type, each sorted by name.
std::string reference_markdown(const rune::Context& context);

// What the markup and stylesheet code reads from its own tables: the text-only tags, the
// states of selectors and the built-in stylesheet.
std::string markup_tables();

// The section for the context that mods and their tests compile against, with the markup tables.
base::Result<std::string> script_reference();

// `readme` with its reference section (as `reference_text` finds it) replaced by `section`;
// the section is appended when the text has none.
std::string with_reference(std::string_view readme, std::string_view section);

}  // namespace scripting
