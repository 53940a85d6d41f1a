#pragma once
// Expression nodes. Every node starts with its kind and span; walk with a switch on `kind`
// and `static_cast` to the node type named after it.
#include "rune/ast/common.h"
#include "rune/token.h"

namespace rune::ast {

enum class ExprKind : uint8_t {
    Lit, Path, Tuple, Vec, Object, Struct, Group, Block, If, Match, While, Loop, For, Break,
    Continue, Return, Yield, Await, Try, Closure, Call, MethodCall, Field, Index, Unary, Binary,
    Assign, Range, Template, Macro, Select,
};

struct Expr {
    ExprKind kind;
    Span span;
};

struct LitExpr : Expr {
    Literal lit;
};

struct PathExpr : Expr {
    Path* path;
};

// `()` is the empty tuple; `(x,)` a tuple of one.
struct TupleExpr : Expr {
    std::span<Expr*> items;
};

struct VecExpr : Expr {
    std::span<Expr*> items;
};

struct ObjectField {
    Span span;
    std::string_view key;   // decoded when written as a string literal
    Span key_span;
    bool key_is_string = false;
    Expr* value = nullptr;  // null for the shorthand `#{ a }`
};

// `#{ a: 1, "b": 2 }`
struct ObjectExpr : Expr {
    std::span<ObjectField> fields;
};

// `Path { field: value, ... }`
struct StructExpr : Expr {
    Path* path;
    std::span<ObjectField> fields;
};

// `(expr)`, kept so that precedence written by the user survives.
struct GroupExpr : Expr {
    Expr* inner;
};

struct BlockExpr : Expr {
    std::optional<Ident> label;  // `'name: { ... }` (name without the quote)
    bool is_async = false;
    bool is_move = false;        // `async move { }`
    bool is_const = false;       // `const { }`
    Block* block;
};

// The condition of `if` and `while`: an expression, or `let pattern = expr`.
struct Condition {
    Span span;
    Pattern* pattern = nullptr;
    Expr* expr = nullptr;
};

struct IfExpr : Expr {
    Condition condition;
    Block* then_block;
    Expr* else_branch = nullptr;  // an IfExpr (`else if`) or a BlockExpr, or null
};

struct MatchArm {
    Span span;
    Pattern* pattern;
    Expr* guard = nullptr;
    Expr* body;
};

struct MatchExpr : Expr {
    Expr* subject;
    std::span<MatchArm> arms;
};

struct WhileExpr : Expr {
    std::optional<Ident> label;
    Condition condition;
    Block* body;
};

struct LoopExpr : Expr {
    std::optional<Ident> label;
    Block* body;
};

struct ForExpr : Expr {
    std::optional<Ident> label;
    Pattern* binding;
    Expr* iterable;
    Block* body;
};

struct BreakExpr : Expr {
    std::optional<Ident> label;
    Expr* value = nullptr;
};

struct ContinueExpr : Expr {
    std::optional<Ident> label;
};

struct ReturnExpr : Expr {
    Expr* value = nullptr;
};

struct YieldExpr : Expr {
    Expr* value = nullptr;
};

// `.await` and `?` share this shape.
struct PostfixExpr : Expr {
    Expr* target;
};

struct ClosureExpr : Expr {
    bool is_async = false;
    bool is_move = false;
    std::span<Pattern*> params;
    Expr* body;
};

struct CallExpr : Expr {
    Expr* callee;
    std::span<Expr*> args;
};

struct MethodCallExpr : Expr {
    Expr* receiver;
    Ident name;
    std::span<Type*> generics;
    std::span<Expr*> args;
};

struct FieldExpr : Expr {
    Expr* target;
    bool is_index = false;  // `t.0`
    Ident name;             // the field name, or the index's digits
    uint32_t index = 0;
};

struct IndexExpr : Expr {
    Expr* target;
    Expr* index;
};

enum class UnaryOp : uint8_t { Neg, Not, Ref, Deref };

struct UnaryExpr : Expr {
    UnaryOp op;
    Expr* operand;
};

enum class BinaryOp : uint8_t {
    Mul, Div, Rem, Add, Sub, Shl, Shr, BitAnd, BitXor, BitOr, Eq, Ne, Lt, Le, Gt, Ge, And, Or, As, Is, IsNot,
};

std::string_view binary_op_text(BinaryOp op);

struct BinaryExpr : Expr {
    BinaryOp op;
    Span op_span;
    Expr* lhs;
    Expr* rhs;
};

enum class AssignOp : uint8_t { Assign, Add, Sub, Mul, Div, Rem, BitAnd, BitOr, BitXor, Shl, Shr };

std::string_view assign_op_text(AssignOp op);

struct AssignExpr : Expr {
    AssignOp op;
    Span op_span;
    Expr* target;
    Expr* value;
};

// `a..b`, `a..=b`, `a..`, `..b`, `..=b`, `..`
struct RangeExpr : Expr {
    Expr* from = nullptr;
    Expr* to = nullptr;
    bool inclusive = false;
};

struct TemplatePart {
    Span span;
    std::string_view text;  // decoded text, when expr is null
    Expr* expr = nullptr;   // an embedded `${ expr }`
};

struct TemplateExpr : Expr {
    std::span<TemplatePart> parts;
};

// `path!(...)`, `path![...]` or `path!{...}`. Macros come from the host, so their input is
// kept as text; unless the macro is `stringify`, it is also parsed as comma-separated
// expressions (`name = value` arrives as an assignment), which the standard macros take.
struct MacroExpr : Expr {
    Path* path;
    TokenKind delimiter;  // LParen, LBracket or LBrace
    Span input;           // between the delimiters
    bool args_parsed = false;
    std::span<Expr*> args;
};

struct SelectArm {
    Span span;
    Pattern* pattern = nullptr;  // null for `default`
    Expr* future = nullptr;      // null for `default`
    Expr* body;
};

struct SelectExpr : Expr {
    std::span<SelectArm> arms;
};

// Whether an expression statement of this kind ends without a `;`.
bool is_block_like(const Expr& expr);

}  // namespace rune::ast
