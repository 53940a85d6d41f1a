// Expressions: precedence climbing over the operator levels, then unary, postfix and primary
// forms. Recursion happens only through nested constructs, each of which takes a Depth.
#include <charconv>
#include <fmt/format.h>

#include "rune/parser_impl.h"

namespace rune::detail {

namespace {

// Pairs an operator with its binding level (higher binds tighter) and its token count. binary_info
// builds one by peeking, and parse_binary decides from the level whether to consume those tokens.
struct BinaryInfo {
    BinaryOp op;
    int level;
    // How many tokens parse_binary must consume: 2 for `is not`, 1 for all the others.
    int tokens;
};

// The tightest level in the table, above `*` at 11, so `a * b as T` groups as `a * (b as T)`. It
// is named because parse_binary also tests for it when it rejects chains.
constexpr int kCastLevel = 13;
// The six comparison operators share this level, so `a < b == c` counts as a chain just as `a < b
// < c` does.
constexpr int kCompareLevel = 5;
// The loosest level in the table. Passing it as the minimum admits every binary operator, while
// `..` and the assignment operators, which have no entry, still end the operand.
constexpr int kOrLevel = 3;

// assign-op := "=" | "+=" | "-=" | "*=" | "/=" | "%=" | "&=" | "|=" | "^=" | "<<=" | ">>="
std::optional<AssignOp> assign_op(TokenKind k) {
    switch (k) {
        case TokenKind::Eq: return AssignOp::Assign;
        case TokenKind::PlusEq: return AssignOp::Add;
        case TokenKind::MinusEq: return AssignOp::Sub;
        case TokenKind::StarEq: return AssignOp::Mul;
        case TokenKind::SlashEq: return AssignOp::Div;
        case TokenKind::PercentEq: return AssignOp::Rem;
        case TokenKind::AmpEq: return AssignOp::BitAnd;
        case TokenKind::PipeEq: return AssignOp::BitOr;
        case TokenKind::CaretEq: return AssignOp::BitXor;
        case TokenKind::ShlEq: return AssignOp::Shl;
        case TokenKind::ShrEq: return AssignOp::Shr;
        default: return std::nullopt;
    }
}

// The closing bracket of an opening "(" | "[" | "{".
TokenKind closer_of(TokenKind open) {
    // Whatever is neither `(` nor `[` maps to `}`, so callers must have checked that `open` is an
    // opening bracket; parse_macro does so just before calling.
    return open == TokenKind::LParen ? TokenKind::RParen : open == TokenKind::LBracket ? TokenKind::RBracket : TokenKind::RBrace;
}

}  // namespace

// binop := "as" | "is" "not"? (13) | "*" | "/" | "%" (11) | "+" | "-" (10) | "<<" | ">>" (9) | "&" (8) | "^" (7) | "|" (6) | comparison (5) | "&&" (4) | "||" (3)
static std::optional<BinaryInfo> binary_info(const Parser& p) {
    // Only looks at the next tokens and consumes none, so parse_binary can refuse an operator that
    // binds too loosely and leave it for an outer call. The nullopt of the default case is what
    // ends an operand at `)`, `,`, `..` or `=`.
    switch (p.kind()) {
        case TokenKind::Star: return BinaryInfo{BinaryOp::Mul, 11, 1};
        case TokenKind::Slash: return BinaryInfo{BinaryOp::Div, 11, 1};
        case TokenKind::Percent: return BinaryInfo{BinaryOp::Rem, 11, 1};
        case TokenKind::Plus: return BinaryInfo{BinaryOp::Add, 10, 1};
        case TokenKind::Minus: return BinaryInfo{BinaryOp::Sub, 10, 1};
        case TokenKind::Shl: return BinaryInfo{BinaryOp::Shl, 9, 1};
        case TokenKind::Shr: return BinaryInfo{BinaryOp::Shr, 9, 1};
        case TokenKind::Amp: return BinaryInfo{BinaryOp::BitAnd, 8, 1};
        case TokenKind::Caret: return BinaryInfo{BinaryOp::BitXor, 7, 1};
        case TokenKind::Pipe: return BinaryInfo{BinaryOp::BitOr, 6, 1};
        case TokenKind::EqEq: return BinaryInfo{BinaryOp::Eq, kCompareLevel, 1};
        case TokenKind::Ne: return BinaryInfo{BinaryOp::Ne, kCompareLevel, 1};
        case TokenKind::Lt: return BinaryInfo{BinaryOp::Lt, kCompareLevel, 1};
        case TokenKind::Le: return BinaryInfo{BinaryOp::Le, kCompareLevel, 1};
        case TokenKind::Gt: return BinaryInfo{BinaryOp::Gt, kCompareLevel, 1};
        case TokenKind::Ge: return BinaryInfo{BinaryOp::Ge, kCompareLevel, 1};
        case TokenKind::AmpAmp: return BinaryInfo{BinaryOp::And, 4, 1};
        case TokenKind::PipePipe: return BinaryInfo{BinaryOp::Or, kOrLevel, 1};
        case TokenKind::KwAs: return BinaryInfo{BinaryOp::As, kCastLevel, 1};
        // `is not` is recognised by looking one token further. Without this case `is` would be
        // taken alone and `not` would be left where the right operand should start.
        case TokenKind::KwIs:
            if (p.kind(1) == TokenKind::KwNot) return BinaryInfo{BinaryOp::IsNot, kCastLevel, 2};
            return BinaryInfo{BinaryOp::Is, kCastLevel, 1};
        default: return std::nullopt;
    }
}

// expr-start := literal | template | path | "(" | "[" | "{" | "#" | prefix-op | "|" | "||" | ".." | "..=" | label | keyword-led expr
bool Parser::can_start_expr(TokenKind k) const {
    // Decides whether an optional operand is present, for range ends and for the values of break,
    // return and yield. In `return;` the `;` is not listed, so the value is null. A token that
    // parse_primary or parse_unary learns to accept must be added here too, or `return` followed
    // by it would stop before its value.
    switch (k) {
        case TokenKind::Number: case TokenKind::Str: case TokenKind::Char: case TokenKind::Byte:
        case TokenKind::ByteStr: case TokenKind::KwTrue: case TokenKind::KwFalse: case TokenKind::TemplateStart:
        case TokenKind::Ident: case TokenKind::KwSelfValue: case TokenKind::KwSelfType: case TokenKind::KwSuper:
        case TokenKind::KwCrate: case TokenKind::ColonColon: case TokenKind::LParen: case TokenKind::LBracket:
        case TokenKind::LBrace: case TokenKind::Pound: case TokenKind::Minus: case TokenKind::Bang:
        case TokenKind::Amp: case TokenKind::AmpAmp: case TokenKind::Star: case TokenKind::Pipe:
        case TokenKind::PipePipe: case TokenKind::DotDot: case TokenKind::DotDotEq: case TokenKind::KwIf:
        case TokenKind::KwMatch: case TokenKind::KwWhile: case TokenKind::KwLoop: case TokenKind::KwFor:
        case TokenKind::KwBreak: case TokenKind::KwContinue: case TokenKind::KwReturn: case TokenKind::KwYield:
        case TokenKind::KwMove: case TokenKind::KwAsync: case TokenKind::KwSelect: case TokenKind::Label:
        case TokenKind::KwConst:
            return true;
        default:
            return false;
    }
}

// expr := range (assign-op expr)?
Expr* Parser::parse_expr(Restrictions r, Expr* start) {
    // `start` is an expression the caller has already parsed, or null; it becomes the leftmost
    // operand and is not parsed again. This guard covers every nested expression, because
    // brackets, values and right-hand sides come back through parse_expr.
    Depth depth(*this);
    Expr* lhs = parse_range(r, start);
    // Assignment sits outside the level table and binds loosest. The value is a recursive
    // parse_expr, so `a = b = c` becomes `a = (b = c)`, and `a += 1..2` takes the whole range as
    // its value. `r` is passed on, so a struct literal stays barred on the right-hand side as
    // well.
    if (const auto op = assign_op(kind())) {
        const Span op_span = bump().span;
        auto* e = node<AssignExpr>();
        e->kind = ExprKind::Assign;
        e->op = *op;
        e->op_span = op_span;
        e->target = lhs;
        e->value = parse_expr(r);
        e->span = span_from(lhs->span.start);
        return e;
    }
    return lhs;
}

// range := binary((".." | "..=") binary(3)?)?  |  (".." | "..=") binary(3)?
Expr* Parser::parse_range(Restrictions r, Expr* start) {
    const auto range_end = [&]() -> Expr* {
        // Where struct literals are barred, a `{` belongs to the construct around the range. In
        // `for i in 0.. {` the brace opens the loop body, so the range has no end and `to` stays
        // null. Elsewhere a `{` may begin a block used as the end.
        if (!can_start_expr(kind()) || (r.no_struct && at(TokenKind::LBrace))) return nullptr;
        return parse_binary(kOrLevel, r, nullptr);
    };
    Expr* from = nullptr;
    uint32_t begin = peek().span.start;
    // Only without `start` can a leading `..` be a prefix range. With `start` set, the same token
    // follows a finished operand: parse_binary returns `start` unchanged and the `..` becomes the
    // infix form.
    if (!start && (at(TokenKind::DotDot) || at(TokenKind::DotDotEq))) {
        // a prefix range: `..b`, `..=b`, `..`
    } else {
        // All levels in the table are at least 3, so a minimum of 0 lets every binary operator
        // into the left end: `a + 1..b` is `(a + 1)..b`.
        from = parse_binary(0, r, start);
        begin = from->span.start;
        if (!at(TokenKind::DotDot) && !at(TokenKind::DotDotEq)) return from;
    }
    auto* e = node<RangeExpr>();
    e->kind = ExprKind::Range;
    e->inclusive = bump().kind == TokenKind::DotDotEq;
    e->from = from;
    // The end is parsed without looking for another range, so in `a..b..c` the second `..` is left
    // unread for the caller. Ranges do not nest unless they are grouped.
    e->to = range_end();
    e->span = span_from(begin);
    return e;
}

// binary(min) := unary (binop[level >= min] binary(level + 1))*   (comparisons and casts do not chain)
Expr* Parser::parse_binary(int min_level, Restrictions r, Expr* start) {
    // The loop extends `lhs` for as long as operators meet `min_level`. For `1 + 2 * 3`, `+` (10)
    // starts a right side with minimum 11, which accepts `*` (11), giving `1 + (2 * 3)`.
    Expr* lhs = start ? start : parse_unary(r);
    while (const auto info = binary_info(*this)) {
        // Nothing has been consumed yet, so the operator stays in place for the outer call whose
        // minimum it does meet.
        if (info->level < min_level) break;
        Span op_span = bump().span;
        // For `is not` the operator span is widened to run from `is` to the end of `not`.
        if (info->tokens == 2) op_span = op_span.to(bump().span);
        // Asking for one level more makes operators left-associative. In `a - b - c` the right
        // side has minimum 11, stops before the second `-` (10) and returns `b`, and the loop then
        // builds `(a - b) - c`. The minimum rises with every nested call, so the recursion depth
        // is bounded by the number of levels and needs no Depth.
        Expr* rhs = parse_binary(info->level + 1, r, nullptr);
        auto* e = node<BinaryExpr>();
        e->kind = ExprKind::Binary;
        e->op = info->op;
        e->op_span = op_span;
        e->lhs = lhs;
        e->rhs = rhs;
        e->span = span_from(lhs->span.start);
        lhs = e;
        // The node is already built when the following operator is checked: after `a < b`, another
        // comparison is an error, as is a second `as` after `a as b`. A different level is fine,
        // so `a as b < c` passes. Parentheses avoid the error because `(a < b)` arrives here as a
        // single operand.
        if (info->level == kCastLevel || info->level == kCompareLevel) {
            const auto next = binary_info(*this);
            if (next && next->level == info->level)
                fail(peek().span, "Group required in expression to determine precedence");
        }
    }
    return lhs;
}

// unary := ("-" | "!" | "*" | "&" | "&&")* postfix(primary)
Expr* Parser::parse_unary(Restrictions r) {
    // Prefix operators are collected first, so a long run of them costs no recursion.
    const size_t mark = unary_ops_.size();
    // Operators are pushed in source order and wrapped in reverse below, so the one nearest the
    // operand is applied first: `-!x` becomes Neg(Not(x)).
    while (true) {
        const Token& t = peek();
        if (t.kind == TokenKind::Minus) unary_ops_.push_back({UnaryOp::Neg, t.span.start});
        else if (t.kind == TokenKind::Bang) unary_ops_.push_back({UnaryOp::Not, t.span.start});
        else if (t.kind == TokenKind::Star) unary_ops_.push_back({UnaryOp::Deref, t.span.start});
        else if (t.kind == TokenKind::Amp) unary_ops_.push_back({UnaryOp::Ref, t.span.start});
        else if (t.kind == TokenKind::AmpAmp) {
            // `&&` arrives as one token but means two references here. The second starts one byte
            // later, so in `&&x` at offset 4 the outer node starts at 4 and the inner one at 5.
            unary_ops_.push_back({UnaryOp::Ref, t.span.start});
            unary_ops_.push_back({UnaryOp::Ref, t.span.start + 1});
        } else break;
        bump();
    }
    Expr* operand;
    try {
        // Postfix forms are taken before any prefix operator is applied, so `-a.b()` negates the
        // result of the call. The primary may itself reach parse_unary, as in `-(!x)`. That inner
        // run pushes above `mark` and pops back to its own mark, so the shared stack still ends
        // with this call's operators.
        operand = parse_postfix(parse_primary(r), true);
    } catch (...) {
        // unary_ops_ is a member and outlives this call. If the operand fails to parse, the
        // operators pushed here are dropped before rethrowing, or a parse that continues after the
        // error would keep stale entries.
        unary_ops_.resize(mark);
        throw;
    }
    // Unwinds to `mark`, not to empty, because entries below it belong to an enclosing parse_unary
    // that is still waiting for its operand.
    while (unary_ops_.size() > mark) {
        const auto [op, start] = unary_ops_.back();
        unary_ops_.pop_back();
        auto* e = node<UnaryExpr>();
        e->kind = ExprKind::Unary;
        e->op = op;
        e->operand = operand;
        // Each node starts at its own operator and ends with the operand, so in `-!x` the inner
        // span is `!x` and the outer one is the whole text.
        e->span = {start, operand->span.end};
        operand = e;
    }
    return operand;
}

// args := open (expr ("," expr)* ","?)? close
std::span<Expr*> Parser::parse_call_args(TokenKind close) {
    // Skips the opening bracket without checking its kind, so callers must be standing on it.
    // Calls, method calls, vectors and macros share this function and differ only in `close`.
    bump();
    Depth depth(*this);
    List<Expr*> args(exprs_);
    // Testing for `close` before each item allows both an empty list and a trailing comma. In `(a
    // b)` the loop ends after `a` for want of a comma, and the expect below reports the error.
    while (!at(close)) {
        // No restrictions are passed: inside brackets a `{` cannot be mistaken for the body of an
        // enclosing `if` or `for`, so struct literals are allowed again, as in `if f(S { x: 1 })
        // {`.
        args.push(parse_expr());
        if (!eat(TokenKind::Comma)) break;
    }
    expect(close);
    return args.finish(arena_);
}

// postfix := base ("(" args ")" | "[" expr "]" | "?" | "." ("await" | ident ("::" generics)? ("(" args ")")? | tuple-index))*
Expr* Parser::parse_postfix(Expr* base, bool callable) {
    // Each suffix wraps the previous `base` and the loop goes round again, so `a.b[0]?` nests
    // outwards as Try(Index(Field)). Every node keeps the same start, and a long chain costs no
    // recursion.
    const uint32_t start = base->span.start;
    while (true) {
        switch (kind()) {
            case TokenKind::LParen: {
                // With `callable` false, a `(` or `[` right after `base` is not a suffix and is
                // left for the caller. A `?` or `.` turns it on, since what follows can then only
                // continue the expression.
                if (!callable) return base;
                auto* e = node<CallExpr>();
                e->kind = ExprKind::Call;
                e->callee = base;
                e->args = parse_call_args(TokenKind::RParen);
                e->span = span_from(start);
                base = e;
                break;
            }
            case TokenKind::LBracket: {
                if (!callable) return base;
                bump();
                auto* e = node<IndexExpr>();
                e->kind = ExprKind::Index;
                e->target = base;
                {
                    Depth depth(*this);
                    e->index = parse_expr();
                }
                expect(TokenKind::RBracket);
                e->span = span_from(start);
                base = e;
                break;
            }
            case TokenKind::Question: {
                bump();
                auto* e = node<PostfixExpr>();
                e->kind = ExprKind::Try;
                e->target = base;
                e->span = span_from(start);
                base = e;
                callable = true;
                break;
            }
            case TokenKind::Dot: {
                bump();
                callable = true;
                // `t` is still read after bump, for its text and span, so this relies on token
                // references staying valid while the parser advances.
                const Token& t = peek();
                if (t.kind == TokenKind::KwAwait) {
                    bump();
                    auto* e = node<PostfixExpr>();
                    e->kind = ExprKind::Await;
                    e->target = base;
                    e->span = span_from(start);
                    base = e;
                } else if (t.kind == TokenKind::Ident) {
                    bump();
                    const Ident name{text(t.span), t.span};
                    std::span<Type*> generics;
                    // `::` counts as part of the method name only when `<` follows. Explicit
                    // generics make sense only on a call, so `a.b::<T>` without a `(` is an error
                    // rather than a field access.
                    if (at(TokenKind::ColonColon) && kind(1) == TokenKind::Lt) {
                        bump();
                        generics = parse_generics();
                        if (!at(TokenKind::LParen)) fail_expected("`(`");
                    }
                    if (at(TokenKind::LParen)) {
                        auto* e = node<MethodCallExpr>();
                        e->kind = ExprKind::MethodCall;
                        e->receiver = base;
                        e->name = name;
                        e->generics = generics;
                        e->args = parse_call_args(TokenKind::RParen);
                        e->span = span_from(start);
                        base = e;
                    } else {
                        auto* e = node<FieldExpr>();
                        e->kind = ExprKind::Field;
                        e->target = base;
                        e->name = name;
                        e->span = span_from(start);
                        base = e;
                    }
                } else if (t.kind == TokenKind::Number) {
                    // Tuple indices; `t.0.1` lexes its indices as the one number `0.1`.
                    bump();
                    const std::string_view digits = text(t.span);
                    const size_t dot = digits.find('.');
                    // Captures `base` by reference and replaces it, so calling it twice nests two
                    // accesses: `t.0.1` becomes index 1 of (index 0 of `t`).
                    const auto add_index = [&](std::string_view part, Span span) {
                        uint32_t index = 0;
                        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
                        // The whole part must be plain decimal digits that fit in 32 bits. `1e5`
                        // stops at `e`, `0x1` stops at `x`, 4294967296 is out of range, and the
                        // empty part after the dot in `0.` has no digits; each of them is
                        // rejected.
                        if (ec != std::errc{} || end != part.data() + part.size() || part.empty())
                            fail(span, "Expected tuple index but got number literal");
                        auto* e = node<FieldExpr>();
                        e->kind = ExprKind::Field;
                        e->target = base;
                        e->is_index = true;
                        e->index = index;
                        e->name = {part, span};
                        e->span = {start, span.end};
                        base = e;
                    };
                    if (dot == std::string_view::npos) {
                        add_index(digits, t.span);
                    } else {
                        // Splits the token at the dot. For `0.1` at offset 10, `first` is 1, so
                        // the parts span 10 to 11 and 12 to 13, with the dot itself in neither.
                        const auto first = static_cast<uint32_t>(dot);
                        add_index(digits.substr(0, dot), {t.span.start, t.span.start + first});
                        add_index(digits.substr(dot + 1), {t.span.start + first + 1, t.span.end});
                    }
                } else {
                    fail_expected("field name");
                }
                break;
            }
            default:
                return base;
        }
    }
}

// label-decl := label ":"
std::optional<Ident> Parser::parse_label_decl() {
    // Both tokens are checked before either is consumed, so a label that does not introduce a loop
    // or block stays unread.
    if (!at(TokenKind::Label) || kind(1) != TokenKind::Colon) return std::nullopt;
    const Token& t = bump();
    bump();
    // The name drops the first character of the label token, while the span keeps the whole token
    // for messages. parse_label_use cuts names the same way, so declared and used labels compare
    // equal.
    return Ident{text(t.span).substr(1), t.span};
}

// label-use := label?
std::optional<Ident> Parser::parse_label_use() {
    if (!at(TokenKind::Label)) return std::nullopt;
    const Token& t = bump();
    return Ident{text(t.span).substr(1), t.span};
}

// value := expr?
Expr* Parser::parse_optional_value(Restrictions r) {
    // `match`, closures and templates are values too, so `return match x { .. }` returns it.
    return can_start_expr(kind()) ? parse_expr(r) : nullptr;
}

// block-like-start := "{" | "if" | "match" | "while" | "loop" | "for" | "select" | label ":" | "async" "move"? "{" | "const" "{"
bool Parser::at_block_like_start() const {
    // Looks as far ahead as it takes to tell blocks from other uses of the same keyword: `async
    // move {` is a block, but `async move |x|` is a closure and gives false. Nothing is consumed.
    switch (kind()) {
        case TokenKind::LBrace: case TokenKind::KwIf: case TokenKind::KwMatch: case TokenKind::KwWhile:
        case TokenKind::KwLoop: case TokenKind::KwFor: case TokenKind::KwSelect:
            return true;
        case TokenKind::Label: return kind(1) == TokenKind::Colon;
        case TokenKind::KwAsync:
            return kind(1) == TokenKind::LBrace || (kind(1) == TokenKind::KwMove && kind(2) == TokenKind::LBrace);
        case TokenKind::KwConst: return kind(1) == TokenKind::LBrace;
        default: return false;
    }
}

// block-like := label-decl? (("async" "move"? | "const")? block | "while" condition block | "loop" block | "for" pattern "in" expr-no-struct block) | if | match | select
Expr* Parser::parse_block_like(Restrictions) {
    const uint32_t start = peek().span.start;
    // The label is taken before the kind of construct is known, so each labelled form stores it in
    // its own node, and the default case rejects it for `if`, `match` and `select`.
    const std::optional<Ident> label = parse_label_decl();
    Expr* e = nullptr;
    switch (kind()) {
        case TokenKind::LBrace:
        case TokenKind::KwAsync:
        case TokenKind::KwConst: {
            auto* b = node<BlockExpr>();
            b->kind = ExprKind::Block;
            // `move` is looked for only after `async`, and `async` and `const` exclude each other:
            // after one of them the next thing parsed is the block.
            if (eat(TokenKind::KwAsync)) {
                b->is_async = true;
                b->is_move = eat(TokenKind::KwMove);
            } else if (eat(TokenKind::KwConst)) {
                b->is_const = true;
            }
            b->block = parse_block();
            b->label = label;
            e = b;
            break;
        }
        case TokenKind::KwWhile: {
            bump();
            auto* w = node<WhileExpr>();
            w->kind = ExprKind::While;
            w->label = label;
            w->condition = parse_condition();
            w->body = parse_block();
            e = w;
            break;
        }
        case TokenKind::KwLoop: {
            bump();
            auto* l = node<LoopExpr>();
            l->kind = ExprKind::Loop;
            l->label = label;
            l->body = parse_block();
            e = l;
            break;
        }
        case TokenKind::KwFor: {
            bump();
            auto* f = node<ForExpr>();
            f->kind = ExprKind::For;
            f->label = label;
            f->binding = parse_pattern();
            expect(TokenKind::KwIn);
            // Without this restriction `for x in xs { y }` would read `xs { y }` as a struct
            // literal and leave the loop without a body.
            f->iterable = parse_expr({.no_struct = true});
            f->body = parse_block();
            e = f;
            break;
        }
        default:
            if (label) fail_expected("loop or block");
            // These three set their own spans and return directly, past the shared span_from
            // below.
            if (at(TokenKind::KwIf)) return parse_if();
            if (at(TokenKind::KwMatch)) return parse_match();
            if (at(TokenKind::KwSelect)) return parse_select();
            fail_expected("expression");
    }
    e->span = span_from(start);
    return e;
}

// condition := ("let" pattern "=")? expr-no-struct
Condition Parser::parse_condition() {
    Condition c;
    const uint32_t start = peek().span.start;
    // With `let`, the pattern is stored beside the expression it is matched against; without it,
    // `pattern` keeps its default and the expression is a plain condition. if and while share
    // this.
    if (eat(TokenKind::KwLet)) {
        c.pattern = parse_pattern();
        expect(TokenKind::Eq);
    }
    // The `{` after a condition must open the body, so struct literals are barred here; one inside
    // parentheses still works.
    c.expr = parse_expr({.no_struct = true});
    c.span = span_from(start);
    return c;
}

// if-head := "if" condition block
IfExpr* Parser::parse_if_head(uint32_t start) {
    expect(TokenKind::KwIf);
    auto* e = node<IfExpr>();
    e->kind = ExprKind::If;
    e->condition = parse_condition();
    e->then_block = parse_block();
    e->span = span_from(start);
    return e;
}

// if := if-head ("else" if-head)* ("else" block)?
Expr* Parser::parse_if() {
    // `else if` chains are built in a loop, so a long chain costs no recursion.
    IfExpr* first = parse_if_head(peek().span.start);
    IfExpr* last = first;
    while (at(TokenKind::KwElse)) {
        const uint32_t else_start = bump().span.start;
        if (at(TokenKind::KwIf)) {
            // Each new `if` hangs on the previous one's else_branch and becomes `last`, so the
            // tree nests to the right although it is built in a loop.
            IfExpr* next = parse_if_head(peek().span.start);
            last->else_branch = next;
            last = next;
            continue;
        }
        auto* b = node<BlockExpr>();
        b->kind = ExprKind::Block;
        b->block = parse_block();
        // The span of a final else block starts at the `else` keyword, not at its `{`.
        b->span = span_from(else_start);
        last->else_branch = b;
        break;
    }
    // parse_if_head ended each span at its own then block. Now that the whole chain is read, each
    // `if` is extended to the common end: in `if a {} else if b {} else {}` both end with the last
    // `}`. The walk stops at a null branch or at the final else block.
    for (Expr* e = first; e && e->kind == ExprKind::If; e = static_cast<IfExpr*>(e)->else_branch) e->span.end = last_end();
    return first;
}

// match := "match" expr-no-struct "{" (pattern ("if" expr)? "=>" expr ","?)* "}"   ("," optional only after a block-like arm or the last)
Expr* Parser::parse_match() {
    const uint32_t start = bump().span.start;
    auto* m = node<MatchExpr>();
    m->kind = ExprKind::Match;
    // Struct literals are barred in the subject so that the `{` after it opens the arms. Guards
    // and bodies below are parsed without that limit.
    m->subject = parse_expr({.no_struct = true});
    expect(TokenKind::LBrace);
    Depth depth(*this);
    List<MatchArm> arms(arms_);
    while (!at(TokenKind::RBrace)) {
        MatchArm arm;
        const uint32_t arm_start = peek().span.start;
        arm.pattern = parse_pattern();
        if (eat(TokenKind::KwIf)) arm.guard = parse_expr();
        expect(TokenKind::FatArrow);
        arm.body = parse_expr();
        // Taken before the comma is consumed, so the arm's span leaves the separator out.
        arm.span = span_from(arm_start);
        arms.push(arm);
        if (eat(TokenKind::Comma) || at(TokenKind::RBrace)) continue;
        // Reached when neither a comma nor `}` follows the arm. `A => {} B => 1` is accepted since
        // the first body is block-like; `A => 1 B => 2` is an error at `B`.
        if (!is_block_like(*arm.body)) fail_expected("`,`");
    }
    expect(TokenKind::RBrace);
    m->arms = arms.finish(arena_);
    m->span = span_from(start);
    return m;
}

// select := "select" "{" (("default" | pattern "=" expr) "=>" expr ","?)* "}"   ("," as in match)
Expr* Parser::parse_select() {
    const uint32_t start = bump().span.start;
    auto* s = node<SelectExpr>();
    s->kind = ExprKind::Select;
    expect(TokenKind::LBrace);
    Depth depth(*this);
    List<SelectArm> arms(select_arms_);
    while (!at(TokenKind::RBrace)) {
        SelectArm arm;
        const uint32_t arm_start = peek().span.start;
        // A `default` arm skips this part, so its pattern and future keep their defaults, which is
        // how it differs from an arm that waits on a future.
        if (!eat(TokenKind::KwDefault)) {
            arm.pattern = parse_pattern();
            expect(TokenKind::Eq);
            arm.future = parse_expr();
        }
        expect(TokenKind::FatArrow);
        arm.body = parse_expr();
        arm.span = span_from(arm_start);
        arms.push(arm);
        if (eat(TokenKind::Comma) || at(TokenKind::RBrace)) continue;
        if (!is_block_like(*arm.body)) fail_expected("`,`");
    }
    expect(TokenKind::RBrace);
    s->arms = arms.finish(arena_);
    s->span = span_from(start);
    return s;
}

// closure := ("||" | "|" (pattern ("," pattern)* ","?)? "|") expr   (after the "async" / "move" its caller took)
Expr* Parser::parse_closure(uint32_t start, bool is_async, bool is_move) {
    auto* c = node<ClosureExpr>();
    c->kind = ExprKind::Closure;
    c->is_async = is_async;
    c->is_move = is_move;
    // `||` arrives as a single token and means an empty parameter list here, so there is nothing
    // to collect and `params` stays empty. In `| |` the bars are separate tokens and the loop
    // below ends at once with the same result.
    if (!eat(TokenKind::PipePipe)) {
        expect(TokenKind::Pipe);
        Depth depth(*this);
        List<Pattern*> params(patterns_);
        while (!at(TokenKind::Pipe)) {
            params.push(parse_pattern());
            if (!eat(TokenKind::Comma)) break;
        }
        expect(TokenKind::Pipe);
        c->params = params.finish(arena_);
    }
    // The body is a full expression and takes all it can: `|x| x + 1` adds inside the closure. The
    // span begins at the `start` passed in, so it also covers an `async` or `move` already
    // consumed by the caller.
    c->body = parse_expr();
    c->span = span_from(start);
    return c;
}

// group-or-tuple := "(" expr ")" | "(" (expr ("," expr)* ","?)? ")"   (one expr without a trailing "," is a group)
Expr* Parser::parse_group_or_tuple() {
    const uint32_t start = bump().span.start;
    Depth depth(*this);
    List<Expr*> items(exprs_);
    bool trailing_comma = false;
    while (!at(TokenKind::RParen)) {
        items.push(parse_expr());
        // Remembers whether the last item was followed by a comma, the only difference between
        // `(a)`, a group, and `(a,)`, a tuple of one. `()` runs no iteration and gives an empty
        // tuple.
        trailing_comma = eat(TokenKind::Comma);
        if (!trailing_comma) break;
    }
    expect(TokenKind::RParen);
    if (items.size() == 1 && !trailing_comma) {
        auto* g = node<GroupExpr>();
        g->kind = ExprKind::Group;
        // The single item is the newest entry on the shared exprs_ stack, so it is read from there
        // and no array is made in the arena. This depends on nested lists having removed their own
        // entries by now.
        g->inner = exprs_.back();
        g->span = span_from(start);
        return g;
    }
    auto* t = node<TupleExpr>();
    t->kind = ExprKind::Tuple;
    t->items = items.finish(arena_);
    t->span = span_from(start);
    return t;
}

// vec := "[" (expr ("," expr)* ","?)? "]"
Expr* Parser::parse_vec() {
    const uint32_t start = peek().span.start;
    auto* v = node<VecExpr>();
    v->kind = ExprKind::Vec;
    // parse_call_args skips the `[` itself, which is why it is only peeked at above.
    v->items = parse_call_args(TokenKind::RBracket);
    v->span = span_from(start);
    return v;
}

// fields := "{" ((ident | string) (":" expr)? ("," (ident | string) (":" expr)?)* ","?)? "}"
std::span<ObjectField> Parser::parse_object_fields() {
    expect(TokenKind::LBrace);
    Depth depth(*this);
    List<ObjectField> fields(object_fields_);
    while (!at(TokenKind::RBrace)) {
        // Struct literals and `#{` objects share this loop. The callback parses a field's value
        // without restrictions, so values may hold struct literals of their own.
        fields.push(parse_field<ObjectField>([&](ObjectField& field) { field.value = parse_expr(); }));
        if (!eat(TokenKind::Comma)) break;
    }
    expect(TokenKind::RBrace);
    return fields.finish(arena_);
}

// struct-literal-start := "{" ("}" | (ident | string) (":" | "," | "}"))
bool Parser::struct_literal_follows() const {
    // Tells a struct literal from a block after a path, using at most three tokens. `S {}`, `S { a
    // }` and `S { a: 1 }` qualify, while the brace in `x { a + 1 }` does not, since `+` follows
    // the name.
    if (!at(TokenKind::LBrace)) return false;
    const TokenKind first = kind(1);
    if (first == TokenKind::RBrace) return true;
    if (first != TokenKind::Ident && first != TokenKind::Str) return false;
    const TokenKind second = kind(2);
    return second == TokenKind::Colon || second == TokenKind::Comma || second == TokenKind::RBrace;
}

// path-expr := path (macro | fields)?   (fields not where a block must follow, as in `if x {`)
Expr* Parser::parse_path_expr(Restrictions r) {
    const uint32_t start = peek().span.start;
    Path* path = parse_path(false);
    // `!` is a macro call only with an opening bracket right after it. This comes before the
    // struct check and ignores no_struct, because the brace in `m!{ .. }` cannot be confused with
    // a body.
    if (at(TokenKind::Bang) && (kind(1) == TokenKind::LParen || kind(1) == TokenKind::LBracket || kind(1) == TokenKind::LBrace))
        return parse_macro(path);
    if (!r.no_struct && struct_literal_follows()) {
        auto* s = node<StructExpr>();
        s->kind = ExprKind::Struct;
        s->path = path;
        s->fields = parse_object_fields();
        s->span = span_from(start);
        return s;
    }
    auto* p = node<PathExpr>();
    p->kind = ExprKind::Path;
    p->path = path;
    // A bare path takes the path's own span, as nothing was read after it.
    p->span = path->span;
    return p;
}

// macro := path "!" ("(" args ")" | "[" args "]" | "{" args "}")   (stringify! keeps its raw balanced tokens)
Expr* Parser::parse_macro(Path* path) {
    expect(TokenKind::Bang);
    auto* m = node<MacroExpr>();
    m->kind = ExprKind::Macro;
    m->path = path;
    m->delimiter = kind();
    if (m->delimiter != TokenKind::LParen && m->delimiter != TokenKind::LBracket && m->delimiter != TokenKind::LBrace)
        fail_expected("`(`");
    const TokenKind close = closer_of(m->delimiter);
    // Recorded before the bracket is consumed, because `input` covers only the text between the
    // brackets and starts here.
    const uint32_t open_end = peek().span.end;
    const PathSegment& last = path->segments.back();
    // Only the bare one-segment name gets raw treatment; a longer path ending in `stringify` has
    // its arguments parsed like any other macro. Raw input need not be a valid expression, so
    // args_parsed is not set on this branch.
    if (last.ident.name == "stringify" && path->segments.size() == 1) {
        bump();
        uint32_t depth = 0;
        while (!at(TokenKind::Eof)) {
            const TokenKind k = kind();
            // `depth` counts open brackets without matching their kinds. In `(a (b) c)` it goes 0,
            // 1, 0 and the loop stops at the last `)`. In `(a ]` it stops at `]`, and
            // expect(close) then reports the mismatch, as it does when the input runs out.
            if (k == TokenKind::LParen || k == TokenKind::LBracket || k == TokenKind::LBrace) ++depth;
            if (k == TokenKind::RParen || k == TokenKind::RBracket || k == TokenKind::RBrace) {
                if (depth == 0) break;
                --depth;
            }
            bump();
        }
        // Must be set before the closing bracket is consumed, while peek still gives the position
        // where the contents end.
        m->input = {open_end, peek().span.start};
        expect(close);
    } else {
        m->args = parse_call_args(close);
        m->args_parsed = true;
        // The closing bracket is one byte and was just consumed, so the contents end one byte
        // before last_end. For `m!()` with `(` at offset 2, open_end is 3 and last_end is 4,
        // giving the empty range 3 to 3.
        m->input = {open_end, std::max(open_end, last_end() - 1)};
    }
    m->span = span_from(path->span.start);
    return m;
}

// template := "`" (text | "${" expr "}")* "`"
Expr* Parser::parse_template() {
    const uint32_t start = bump().span.start;
    auto* t = node<TemplateExpr>();
    t->kind = ExprKind::Template;
    Depth depth(*this);
    List<TemplatePart> parts(template_parts_);
    bool expansions = false;
    while (true) {
        const Token& tok = peek();
        if (tok.kind == TokenKind::TemplateText) {
            bump();
            // A null expression marks a text part; expansion parts below carry the expression and
            // empty text instead.
            parts.push({tok.span, decode_string(tok.span, false, true), nullptr});
        } else if (tok.kind == TokenKind::TemplateExprOpen) {
            bump();
            Expr* e = parse_expr();
            expect(TokenKind::TemplateExprClose);
            // The span covers the expansion from `${` through its closing brace, not just the
            // inner expression.
            parts.push({span_from(tok.span.start), {}, e});
            expansions = true;
        } else if (tok.kind == TokenKind::TemplateEnd) {
            bump();
            break;
        } else if (tok.kind == TokenKind::Eof) {
            break;  // unterminated, reported by the lexer
        } else {
            fail_expected("template string end");
        }
    }
    t->parts = parts.finish(arena_);
    t->span = span_from(start);
    // Only a warning, and the node is returned either way. An empty template gets it too, since no
    // expansion was seen.
    if (!expansions) warn(t->span, "Using a template string without expansions, like `Hello World`");
    return t;
}

// primary := literal | template | group-or-tuple | vec | "#" fields | attrs primary | closure | "break" label-use value | "continue" label-use | "return" value | "yield" value | path-expr | block-like
Expr* Parser::parse_primary(Restrictions r) {
    const Token& t = peek();
    switch (t.kind) {
        case TokenKind::Number: case TokenKind::Str: case TokenKind::Char: case TokenKind::Byte:
        case TokenKind::ByteStr: case TokenKind::KwTrue: case TokenKind::KwFalse:
            return parse_literal_expr();
        case TokenKind::TemplateStart: return parse_template();
        case TokenKind::LParen: return parse_group_or_tuple();
        case TokenKind::LBracket: return parse_vec();
        case TokenKind::Pound:
            // `#` has two meanings, settled by the next token: `#{` is an object and `#[` starts
            // attributes. Only the `#` is skipped for an object, because parse_object_fields
            // expects the brace itself.
            if (kind(1) == TokenKind::LBrace) {
                bump();
                auto* o = node<ObjectExpr>();
                o->kind = ExprKind::Object;
                o->fields = parse_object_fields();
                o->span = span_from(t.span.start);
                return o;
            }
            if (kind(1) == TokenKind::LBracket) {
                check_attributes(parse_outer_attributes(), "Unsupported attributes");
                // Parses the expression the attributes stand before. `r` is passed along so that
                // the struct literal restriction still holds after them.
                return parse_primary(r);
            }
            fail_expected("expression");
        case TokenKind::KwAsync:
            // Decided purely by lookahead, because parse_block_like consumes `async` and `move`
            // itself and must find them untouched. For a closure they are consumed here and handed
            // over as flags.
            if (kind(1) == TokenKind::Pipe || kind(1) == TokenKind::PipePipe ||
                (kind(1) == TokenKind::KwMove && (kind(2) == TokenKind::Pipe || kind(2) == TokenKind::PipePipe))) {
                bump();
                const bool is_move = eat(TokenKind::KwMove);
                return parse_closure(t.span.start, true, is_move);
            }
            return parse_block_like(r);
        case TokenKind::KwMove:
            bump();
            // Outside `async`, `move` can only begin a closure; anything else after it fails in
            // parse_closure, where a `|` is expected.
            return parse_closure(t.span.start, false, true);
        case TokenKind::Pipe:
        case TokenKind::PipePipe:
            return parse_closure(t.span.start, false, false);
        case TokenKind::KwBreak: {
            bump();
            auto* e = node<BreakExpr>();
            e->kind = ExprKind::Break;
            // The label is read before the value because a label token can also start an
            // expression; in `break 'a 1` it has to be gone before the value is looked for.
            e->label = parse_label_use();
            e->value = parse_optional_value(r);
            e->span = span_from(t.span.start);
            return e;
        }
        case TokenKind::KwContinue: {
            bump();
            auto* e = node<ContinueExpr>();
            e->kind = ExprKind::Continue;
            e->label = parse_label_use();
            e->span = span_from(t.span.start);
            return e;
        }
        case TokenKind::KwReturn: {
            bump();
            auto* e = node<ReturnExpr>();
            e->kind = ExprKind::Return;
            // The value is a whole expression, so although return is a primary form, `return a +
            // b` returns the sum. break and yield take their values the same way, and the result
            // is null when no expression can start here.
            e->value = parse_optional_value(r);
            e->span = span_from(t.span.start);
            return e;
        }
        case TokenKind::KwYield: {
            bump();
            auto* e = node<YieldExpr>();
            e->kind = ExprKind::Yield;
            e->value = parse_optional_value(r);
            e->span = span_from(t.span.start);
            return e;
        }
        default:
            // Paths are tried first, then blocks and loops. A label with no `:` after it matches
            // neither and ends in the error below.
            if (at_path_start()) return parse_path_expr(r);
            if (at_block_like_start()) return parse_block_like(r);
            fail_expected("expression");
    }
}

}  // namespace rune::detail
