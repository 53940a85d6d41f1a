// Paths, type annotations and patterns.
#include <fmt/format.h>

#include "rune/parser_impl.h"

namespace rune::detail {

namespace {

// segment := ident | "self" | "Self" | "super" | "crate"
bool is_segment(TokenKind k) {
    return k == TokenKind::Ident || k == TokenKind::KwSelfValue || k == TokenKind::KwSelfType || k == TokenKind::KwSuper ||
           k == TokenKind::KwCrate;
}

// The kind of segment a segment token starts.
PathSegment::Kind segment_kind(TokenKind k) {
    switch (k) {
        case TokenKind::KwSelfValue: return PathSegment::Kind::SelfValue;
        case TokenKind::KwSelfType: return PathSegment::Kind::SelfType;
        case TokenKind::KwSuper: return PathSegment::Kind::Super;
        case TokenKind::KwCrate: return PathSegment::Kind::Crate;
        default: return PathSegment::Kind::Ident;
    }
}

}  // namespace

// path-start := segment | "::" segment
bool Parser::at_path_start() const {
    // Looks one token past a `::`, so `::<` or a `::` before any other token does not count as a
    // path.
    return is_segment(kind()) || (at(TokenKind::ColonColon) && is_segment(kind(1)));
}

// path := "::"? segment ("::" generics)? ("::" segment ("::" generics)?)*   (in types, generics may follow a segment without "::")
Path* Parser::parse_path(bool types) {
    auto* path = node<Path>();
    const uint32_t start = peek().span.start;
    path->global = eat(TokenKind::ColonColon);
    // Generics inside a segment parse paths of their own on the same segments_ stack. Each segment
    // is pushed only after its generics are done, so the inner lists are gone by then and this
    // path's segments stay contiguous.
    List<PathSegment> segments(segments_);
    while (true) {
        const Token& t = peek();
        // Can fail only on the first pass: later passes start after the check below has seen a
        // segment behind the `::`.
        if (!is_segment(t.kind)) fail_expected("identifier");
        bump();
        PathSegment segment;
        segment.kind = segment_kind(t.kind);
        segment.ident = {text(t.span), t.span};
        // The two-token check leaves `a::b` to the code below. Only the `::` is consumed here, as
        // parse_generics expects the `<` itself.
        if (at(TokenKind::ColonColon) && kind(1) == TokenKind::Lt) {
            bump();
            segment.generics = parse_generics();
        } else if (types && at(TokenKind::Lt)) {
            segment.generics = parse_generics();
        }
        segment.span = span_from(t.span.start);
        segments.push(segment);
        // A `::` with no segment after it stays unread for the caller, and the path ends before
        // it.
        if (at(TokenKind::ColonColon) && is_segment(kind(1))) {
            bump();
            continue;
        }
        break;
    }
    path->segments = segments.finish(arena_);
    path->span = span_from(start);
    return path;
}

// generics := "<" (type ("," type)* ","?)? ">"   (the first ">" of a ">>" closes it)
std::span<Type*> Parser::parse_generics() {
    expect(TokenKind::Lt);
    // parse_type takes a level too, so each layer of generics costs two: the `i64` in
    // `Vec<Vec<i64>>` is parsed at level five when the outer type is at level one.
    Depth depth(*this);
    List<Type*> types(types_);
    // `<>` gives an empty list, and a trailing comma is accepted because the loop tests for the
    // closer again after it. `>>` must end the loop as well, or the inner list would try to read
    // it as a type.
    while (!at(TokenKind::Gt) && !at(TokenKind::Shr)) {
        types.push(parse_type());
        if (!eat(TokenKind::Comma)) break;
    }
    if (at(TokenKind::Shr)) {
        // `Vec<Vec<i64>>`: take the first `>` of `>>` and leave the second for the outer list.
        Token& t = tokens_[pos_];
        // In `Vec<Vec<i64>>` the `>>` covers 11..13. prev_end_ becomes 12, so the inner type's
        // span is 4..12, and the token shrinks to a `>` at 12..13 for the outer list. pos_ must
        // not move, and bump is not called, so prev_end_ has to be set by hand.
        prev_end_ = t.span.start + 1;
        t.kind = TokenKind::Gt;
        t.span.start += 1;
    } else {
        expect(TokenKind::Gt);
    }
    return types.finish(arena_);
}

// type := "!" | "(" (type ("," type)* ","?)? ")" | path
Type* Parser::parse_type() {
    Depth depth(*this);
    auto* type = node<Type>();
    const uint32_t start = peek().span.start;
    if (eat(TokenKind::Bang)) {
        type->kind = Type::Kind::Never;
    } else if (eat(TokenKind::LParen)) {
        // Parentheses make a tuple whatever the count: `()` has no elements and `(i64)` has one,
        // unlike in patterns, where `(p)` only groups.
        type->kind = Type::Kind::Tuple;
        List<Type*> elements(types_);
        while (!at(TokenKind::RParen)) {
            elements.push(parse_type());
            if (!eat(TokenKind::Comma)) break;
        }
        expect(TokenKind::RParen);
        type->elements = elements.finish(arena_);
    } else {
        // The kind keeps the value the node was created with; only the other two forms set it.
        type->path = parse_path(true);
    }
    type->span = span_from(start);
    return type;
}

// literal-expr := literal
Expr* Parser::parse_literal_expr() {
    auto* e = node<LitExpr>();
    e->kind = ExprKind::Lit;
    // Decodes the current token before bump moves past it. The token's kind is not checked here,
    // so callers must have seen a literal first.
    e->lit = decode_literal(peek());
    e->span = bump().span;
    return e;
}

// pattern-fields := "{" ((ident | string) (":" pattern)? ",")* ((ident | string) (":" pattern)? | ".." ","?)? "}"
std::span<PatternField> Parser::parse_pattern_fields(bool& open) {
    expect(TokenKind::LBrace);
    List<PatternField> fields(pattern_fields_);
    while (!at(TokenKind::RBrace)) {
        if (at(TokenKind::DotDot)) {
            const Span rest = bump().span;
            // Only ever set to true, so the caller's flag must start out false.
            open = true;
            eat(TokenKind::Comma);
            // `{a, ..}` and `{a, ..,}` pass, while `{.., a}` is reported at the `..` rather than
            // at the field after it.
            if (!at(TokenKind::RBrace)) fail(rest, "Pattern `..` is not supported in this location");
            break;
        }
        // parse_field runs the callback only after a colon, so a bare `{name}` leaves the field's
        // pattern as PatternField initialises it.
        fields.push(parse_field<PatternField>([&](PatternField& field) { field.pattern = parse_pattern(); }));
        if (!eat(TokenKind::Comma)) break;
    }
    expect(TokenKind::RBrace);
    return fields.finish(arena_);
}

// pattern := "mut"? ("_" | ".." | literal | "-" number | "(" patterns ")" | "[" patterns "]" | "#" pattern-fields | path ("(" patterns ")" | pattern-fields)?)
Pattern* Parser::parse_pattern() {
    Depth depth(*this);
    // Reported without unwinding: the pattern behind `mut` is still parsed, and its span, taken
    // from the next token, leaves `mut` out.
    if (at(TokenKind::KwMut)) report(bump().span, "The `mut` modifier is not supported in Rune, everything is mutable by default");
    const uint32_t start = peek().span.start;
    // Expects the opening bracket to be consumed already. trailing_comma ends up telling whether
    // the last item had a comma after it, and keeps the caller's value when there are no items.
    const auto items_until = [&](TokenKind close, bool& trailing_comma) {
        List<Pattern*> items(patterns_);
        while (!at(close)) {
            items.push(parse_pattern());
            trailing_comma = eat(TokenKind::Comma);
            if (!trailing_comma) break;
        }
        expect(close);
        return items.finish(arena_);
    };
    switch (kind()) {
        case TokenKind::Underscore:
        case TokenKind::DotDot: {
            auto* p = node<SimplePattern>();
            // The kind has to be read before bump moves the cursor off the token.
            p->kind = at(TokenKind::Underscore) ? PatternKind::Wildcard : PatternKind::Rest;
            p->span = bump().span;
            return p;
        }
        case TokenKind::Number: case TokenKind::Str: case TokenKind::Char: case TokenKind::Byte:
        case TokenKind::ByteStr: case TokenKind::KwTrue: case TokenKind::KwFalse: {
            auto* p = node<LitPattern>();
            p->kind = PatternKind::Lit;
            p->expr = parse_literal_expr();
            p->span = p->expr->span;
            return p;
        }
        case TokenKind::Minus: {
            // Nothing has been consumed yet, so the error after the switch names the `-` itself.
            if (kind(1) != TokenKind::Number) break;
            bump();
            auto* neg = node<UnaryExpr>();
            neg->kind = ExprKind::Unary;
            neg->op = UnaryOp::Neg;
            neg->operand = parse_literal_expr();
            // For `-5` at 10..12 the operand covers 11..12 and the negation, counted from the
            // minus, 10..12.
            neg->span = span_from(start);
            auto* p = node<LitPattern>();
            p->kind = PatternKind::Lit;
            p->expr = neg;
            p->span = neg->span;
            return p;
        }
        case TokenKind::LParen: {
            bump();
            bool trailing = false;
            std::span<Pattern*> items = items_until(TokenKind::RParen, trailing);
            // `(p)` only groups; a tuple of one is written `(p,)`.
            if (items.size() == 1 && !trailing) return items[0];
            auto* p = node<TuplePattern>();
            p->kind = PatternKind::Tuple;
            p->items = items;
            p->span = span_from(start);
            return p;
        }
        case TokenKind::LBracket: {
            bump();
            bool trailing = false;
            auto* p = node<VecPattern>();
            p->kind = PatternKind::Vec;
            // The trailing comma makes no difference here: `[p]` and `[p,]` are both a vec of one.
            p->items = items_until(TokenKind::RBracket, trailing);
            p->span = span_from(start);
            return p;
        }
        case TokenKind::Pound: {
            // Only the `#` is consumed here; parse_pattern_fields expects the `{`.
            if (kind(1) != TokenKind::LBrace) break;
            bump();
            auto* p = node<ObjectPattern>();
            p->kind = PatternKind::Object;
            p->fields = parse_pattern_fields(p->open);
            p->span = span_from(start);
            return p;
        }
        default:
            if (!at_path_start()) break;
            // With false, generics need `::<` here, so a bare `<` after the name ends the path.
            Path* path = parse_path(false);
            if (at(TokenKind::LParen)) {
                bump();
                bool trailing = false;
                auto* p = node<TuplePattern>();
                p->kind = PatternKind::Tuple;
                p->path = path;
                // With a path in front, one item is still a tuple: `Some(x)` and `Some(x,)` give
                // the same pattern.
                p->items = items_until(TokenKind::RParen, trailing);
                p->span = span_from(start);
                return p;
            }
            // Patterns take no Restrictions, so a `{` after the path always opens fields.
            if (at(TokenKind::LBrace)) {
                auto* p = node<ObjectPattern>();
                p->kind = PatternKind::Object;
                p->path = path;
                p->fields = parse_pattern_fields(p->open);
                p->span = span_from(start);
                return p;
            }
            auto* p = node<PathPattern>();
            p->kind = PatternKind::Path;
            p->path = path;
            p->span = path->span;
            return p;
    }
    // Reached by the breaks above, with the offending token still current.
    fail_expected("pattern");
}

}  // namespace rune::detail
