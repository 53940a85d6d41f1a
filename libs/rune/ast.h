#pragma once
// The syntax tree of one source file and the arena that owns its nodes.
#include "rune/arena.h"
#include "rune/ast/common.h"
#include "rune/ast/expr.h"
#include "rune/ast/item.h"
#include "rune/ast/pattern.h"

namespace rune {

// Text views in the tree point into the parsed source's text, so keep its Sources alive.
struct Ast {
    Arena arena;
    ast::File* file = nullptr;
    SourceId source = 0;
};

}  // namespace rune
