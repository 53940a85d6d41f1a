#pragma once
// Pattern nodes of `let`, parameters, `for`, `match` and `if let`.
#include "rune/ast/common.h"

namespace rune::ast {

enum class PatternKind : uint8_t { Wildcard, Rest, Lit, Path, Tuple, Vec, Object };

struct Pattern {
    PatternKind kind;
    Span span;
};

// `_` and `..` (the latter as an element of a tuple or vec pattern).
struct SimplePattern : Pattern {};

// A literal, possibly negated: `42`, `-3`, `"s"`, `b'x'`, `true`. The expression is a LitExpr
// or a UnaryExpr (Neg) around one.
struct LitPattern : Pattern {
    Expr* expr;
};

// A binding (`name`) or an item (`None`, `Shape::Nothing`, `self`); the compiler tells which.
struct PathPattern : Pattern {
    Path* path;
};

// `(a, b)`, `()`, or with a path `Foo(a, ..)` / `Some(x)`.
struct TuplePattern : Pattern {
    Path* path = nullptr;
    std::span<Pattern*> items;
};

struct VecPattern : Pattern {
    std::span<Pattern*> items;
};

struct PatternField {
    Span span;
    std::string_view key;
    Span key_span;
    bool key_is_string = false;
    Pattern* pattern = nullptr;  // null for the shorthand `#{ a }`, which binds `a`
};

// `#{ a, "b": p, .. }`, or with a path `User { name, .. }`.
struct ObjectPattern : Pattern {
    Path* path = nullptr;
    std::span<PatternField> fields;
    bool open = false;  // ended with `..`
};

}  // namespace rune::ast
