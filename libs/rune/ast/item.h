#pragma once
// Items, statements, blocks and the file.
#include "rune/ast/common.h"
#include "rune/ast/expr.h"

namespace rune::ast {

enum class ItemKind : uint8_t { Fn, Struct, Enum, Impl, Const, Static, Mod, Use, Macro };

struct Item {
    ItemKind kind;
    Span span;
    std::span<Attribute> attrs;
    Visibility vis;
};

struct FnItem : Item {
    Ident name;
    bool is_async = false;
    bool is_const = false;
    std::span<Pattern*> params;  // `self` is a PathPattern of the one segment `self`
    Type* return_type = nullptr;  // parsed only to be reported
    Block* body;
};

struct FieldDecl {
    Span span;
    std::span<Attribute> attrs;
    Visibility vis;
    Ident name;
    Type* type = nullptr;
};

struct StructBody {
    enum class Kind : uint8_t { Unit, Tuple, Named };
    Kind kind = Kind::Unit;
    std::span<FieldDecl> fields;
};

struct StructItem : Item {
    Ident name;
    StructBody body;
};

struct Variant {
    Span span;
    std::span<Attribute> attrs;
    Ident name;
    StructBody body;
};

struct EnumItem : Item {
    Ident name;
    std::span<Variant> variants;
};

struct ImplItem : Item {
    Path* target;
    std::span<Item*> items;
};

struct ConstItem : Item {
    Ident name;
    Expr* value;
};

struct StaticItem : Item {
    Ident name;
    Expr* value = nullptr;
};

struct ModItem : Item {
    Ident name;
    bool has_body = false;  // inline `mod x { }`; otherwise the file module `mod x;`
    std::span<Attribute> inner_attrs;  // `#![...]` and `//!` at the top of an inline body
    std::span<Item*> items;
};

// `a::b`, `a::b as c`, `a::*`, `a::{b, c::d}`.
struct UseTree {
    enum class Kind : uint8_t { Simple, Glob, Group };
    Span span;
    Kind kind = Kind::Simple;
    bool global = false;
    std::span<PathSegment> prefix;
    std::optional<Ident> alias;
    std::span<UseTree*> group;
};

struct UseItem : Item {
    UseTree* tree;
};

struct MacroItem : Item {
    MacroExpr* macro;
};

enum class StmtKind : uint8_t { Item, Let, Expr };

struct Stmt {
    StmtKind kind;
    Span span;
};

struct ItemStmt : Stmt {
    Item* item;
};

struct LetStmt : Stmt {
    Pattern* pattern;
    Expr* init;
};

struct ExprStmt : Stmt {
    Expr* expr;
    bool semi = false;  // ended by `;`
};

struct Block {
    Span span;
    std::span<Stmt*> stmts;

    // The block's value: its last statement when that is an expression without `;`.
    const Expr* tail() const {
        if (stmts.empty() || stmts.back()->kind != StmtKind::Expr) return nullptr;
        const auto* last = static_cast<const ExprStmt*>(stmts.back());
        return last->semi ? nullptr : last->expr;
    }
};

struct File {
    Span span;
    std::span<Attribute> attrs;  // inner attributes `#![...]` at the top
    std::span<Item*> items;
};

}  // namespace rune::ast
