// Items, attributes, blocks and statements.
#include <fmt/format.h>

#include "rune/parser_impl.h"

namespace rune::detail {

namespace {

// Items that end in "}" (fn, enum, impl, named struct, mod with a body, braced macro): a ";" after them is needless.
bool braced_item(const Item& item) {
    // The kinds that fall to default have had their ";" consumed by parse_item or its helpers, so
    // a second one is not reported as part of the item. In a block, `use a;;` leaves the second
    // ";" to parse_stmt, which warns about it as an empty statement.
    switch (item.kind) {
        case ItemKind::Fn:
        case ItemKind::Enum:
        case ItemKind::Impl:
            return true;
        case ItemKind::Struct:
            // The casts here depend on kind matching the node's real type, so a parse function
            // must set kind on the node it creates before the item gets here. `struct P(x);` has a
            // Tuple body and gives false, since its ";" is required.
            return static_cast<const StructItem&>(item).body.kind == StructBody::Kind::Named;
        case ItemKind::Mod:
            return static_cast<const ModItem&>(item).has_body;
        case ItemKind::Macro:
            return static_cast<const MacroItem&>(item).macro->delimiter == TokenKind::LBrace;
        default:
            return false;
    }
}

}  // namespace

// outer-attrs := (doc-outer | "#" "[" attribute-body "]")*
std::span<Attribute> Parser::parse_outer_attributes() {
    // Callers test the result with empty() and otherwise read front() to find where the item's
    // span starts.
    if (!at(TokenKind::Pound) && !at(TokenKind::DocOuter)) return {};
    List<Attribute> attrs(attrs_);
    while (true) {
        if (at(TokenKind::DocOuter)) {
            attrs.push(doc_attribute(bump()));
        } else if (at(TokenKind::Pound) && kind(1) == TokenKind::LBracket) {
            attrs.push(parse_attribute());
        } else {
            // A "#" that does not open "#[" stays unread, so `#{` can still be parsed as an object
            // literal by the caller.
            break;
        }
    }
    return attrs.finish(arena_);
}

// inner-attrs := (doc-inner | "#" "!" "[" attribute-body "]")*   (a bad one is skipped)
void Parser::parse_inner_attributes(List<Attribute>& out) {
    while (true) {
        if (at(TokenKind::DocInner)) {
            out.push(doc_attribute(bump()));
        } else if (at(TokenKind::Pound) && kind(1) == TokenKind::Bang && kind(2) == TokenKind::LBracket) {
            // Three tokens are examined before anything is consumed, because `#[` here belongs to
            // the first item and must be left for parse_outer_attributes.
            try {
                out.push(parse_attribute());
            } catch (const Bail&) {
                if (aborted_) return;
                // This loop needs no check that the position moved, unlike the item loops below:
                // parse_attribute consumes the "#" before it can fail, so a bad attribute is not
                // tried twice.
                recover_item();
            }
        } else {
            return;
        }
    }
}

// attribute := "#" "!"? "[" path ("=" literal | "(" tokens ")" | "[" tokens "]" | "{" tokens "}")? "]"
Attribute Parser::parse_attribute() {
    Attribute attr;
    // The caller has already checked for "#", so it is consumed untested and gives the start of
    // the attribute's span. Outer and inner attributes share this function and differ just in the
    // "!" eaten next.
    const uint32_t start = bump().span.start;
    attr.inner = eat(TokenKind::Bang);
    expect(TokenKind::LBracket);
    attr.path = parse_path(false);
    if (eat(TokenKind::Eq)) {
        attr.input = Attribute::Input::Value;
        // decode_literal reads the token without consuming it, hence the bump afterwards. If the
        // token is no literal, it fails while that token is still the current one.
        attr.value = decode_literal(peek());
        bump();
    } else if (at(TokenKind::LParen) || at(TokenKind::LBracket) || at(TokenKind::LBrace)) {
        attr.input = Attribute::Input::Group;
        // Taking the end of the opening delimiter keeps the delimiters out of the group: for
        // `#[a(b, c)]` the stored span covers `b, c`.
        const uint32_t open = bump().span.end;
        // The opening delimiter is already consumed, so a closer met at depth 0 ends the group. In
        // `(a[0])` the "[" raises depth to 1, the "]" lowers it to 0, and the ")" then stops the
        // loop. One counter serves the three bracket kinds.
        uint32_t depth = 0;
        while (!at(TokenKind::Eof)) {
            const TokenKind k = kind();
            if (k == TokenKind::LParen || k == TokenKind::LBracket || k == TokenKind::LBrace) ++depth;
            if (k == TokenKind::RParen || k == TokenKind::RBracket || k == TokenKind::RBrace) {
                if (depth == 0) break;
                --depth;
            }
            bump();
        }
        // The current token is now the closer or the end of the file, and in both cases the group
        // ends where that token starts.
        attr.group = {open, peek().span.start};
        // With the closer missing nothing is consumed, and the expect of "]" below meets the end
        // of the file.
        if (!at(TokenKind::Eof)) bump();
    }
    expect(TokenKind::RBracket);
    attr.span = span_from(start);
    return attr;
}

// doc-comment := "///" text | "//!" text | "/**" text "*/" | "/*!" text "*/"   (read as `#[doc = "text"]`)
Attribute Parser::doc_attribute(const Token& token) {
    Attribute attr;
    attr.span = token.span;
    attr.inner = token.kind == TokenKind::DocInner;
    attr.doc_comment = true;
    // The comment has no `doc` path in the source, so one is built with a single segment. Its
    // spans point at the whole comment, which gives later messages a real place to refer to.
    auto* path = node<Path>();
    path->span = token.span;
    PathSegment segment;
    segment.ident = {"doc", token.span};
    segment.span = token.span;
    // The segment is a local variable, so it has to be copied into the arena for the path to
    // outlive this call.
    path->segments = arena_.copy(std::span<const PathSegment>(&segment, 1));
    attr.path = path;
    attr.input = Attribute::Input::Value;
    std::string_view body = text(token.span).substr(3);
    if (text(token.span)[1] == '*') body.remove_suffix(2);
    attr.value.kind = Literal::Kind::String;
    attr.value.span = token.span;
    attr.value.text = body;
    return attr;
}

// item-start := "fn" | "struct" | "enum" | "impl" | "static" | "mod" | "use" | "pub" | doc-outer | "#" not "{" | "const" not "{" | "async" ("fn" | "const")
bool Parser::at_item_start() const {
    // This only looks ahead and consumes nothing. Macro calls are not listed although parse_item
    // accepts them, so parse_stmt sends a macro call in a block down its expression route.
    switch (kind()) {
        case TokenKind::KwFn:
        case TokenKind::KwStruct:
        case TokenKind::KwEnum:
        case TokenKind::KwImpl:
        case TokenKind::KwStatic:
        case TokenKind::KwMod:
        case TokenKind::KwUse:
        case TokenKind::KwPub:
        case TokenKind::DocOuter:
            return true;
        case TokenKind::Pound:
            // `#{` starts an object literal, not an attribute.
            return kind(1) != TokenKind::LBrace;
        case TokenKind::KwConst:
            // `const {` opens a block expression, so it must not be taken for a constant item.
            return kind(1) != TokenKind::LBrace;
        case TokenKind::KwAsync:
            // `async` before anything else, such as a block, is left to the expression parser.
            return kind(1) == TokenKind::KwFn || kind(1) == TokenKind::KwConst;
        default:
            return false;
    }
}

// visibility := ("pub" ("(" ("crate" | "super" | "self" | "in" path) ")")?)?
Visibility Parser::parse_visibility() {
    Visibility vis;
    if (!at(TokenKind::KwPub)) return vis;
    const uint32_t start = bump().span.start;
    vis.kind = Visibility::Kind::Public;
    if (at(TokenKind::LParen)) {
        // The token after "(" is checked before the "(" is consumed, so a parenthesis that is no
        // restriction stays unread for whoever parses next.
        const TokenKind inside = kind(1);
        const bool restricted = inside == TokenKind::KwCrate || inside == TokenKind::KwSuper ||
                                inside == TokenKind::KwSelfValue || inside == TokenKind::KwIn;
        if (restricted) {
            // The two bumps pass the "(" and the keyword. The switch below works on the saved
            // `inside`, since the current token is by then the one after the keyword.
            bump();
            bump();
            switch (inside) {
                case TokenKind::KwCrate: vis.kind = Visibility::Kind::Crate; break;
                case TokenKind::KwSuper: vis.kind = Visibility::Kind::Super; break;
                case TokenKind::KwSelfValue: vis.kind = Visibility::Kind::SelfModule; break;
                default:
                    vis.kind = Visibility::Kind::InPath;
                    vis.in_path = parse_path(false);
                    break;
            }
            expect(TokenKind::RParen);
        }
    }
    vis.span = span_from(start);
    return vis;
}

// item := visibility (fn | "const" ident "=" expr ";" | "static" ident ("=" expr)? ";" | struct | enum | impl | mod | use | path "!" macro-body ";"?)
Item* Parser::parse_item(std::span<Attribute> attrs, bool top_level) {
    // With attributes present the item's span starts at the first of them, otherwise at the
    // visibility or keyword.
    const uint32_t start = attrs.empty() ? peek().span.start : attrs.front().span.start;
    const Visibility vis = parse_visibility();
    Item* item = nullptr;
    switch (kind()) {
        case TokenKind::KwFn:
        case TokenKind::KwAsync:
            item = parse_fn(start, attrs, vis);
            break;
        case TokenKind::KwConst:
            // `const` is left unread here because parse_fn reads the modifiers itself and would
            // otherwise miss this one.
            if (kind(1) == TokenKind::KwFn || kind(1) == TokenKind::KwAsync) {
                item = parse_fn(start, attrs, vis);
            } else {
                bump();
                auto* c = node<ConstItem>();
                c->kind = ItemKind::Const;
                const Token& name = expect(TokenKind::Ident);
                c->name = {text(name.span), name.span};
                expect(TokenKind::Eq);
                c->value = parse_expr();
                expect(TokenKind::Semi);
                item = c;
            }
            break;
        case TokenKind::KwStatic: {
            bump();
            auto* s = node<StaticItem>();
            s->kind = ItemKind::Static;
            const Token& name = expect(TokenKind::Ident);
            s->name = {text(name.span), name.span};
            // The initializer may be left out for a static, whereas a const fails without its "=".
            // Without one, value keeps its default.
            if (eat(TokenKind::Eq)) s->value = parse_expr();
            expect(TokenKind::Semi);
            item = s;
            break;
        }
        case TokenKind::KwStruct: item = parse_struct(start, attrs, vis); break;
        case TokenKind::KwEnum: item = parse_enum(start, attrs, vis); break;
        case TokenKind::KwImpl: item = parse_impl(start, attrs, vis); break;
        case TokenKind::KwMod: item = parse_mod(start, attrs, vis); break;
        case TokenKind::KwUse: item = parse_use(start, attrs, vis); break;
        default:
            if (at_path_start()) {
                // Whether this is a macro call shows only after the whole path, at the "!", so the
                // position is saved to allow a step back.
                const size_t save = pos_;
                Path* path = parse_path(false);
                if (at(TokenKind::Bang)) {
                    auto* m = node<MacroItem>();
                    m->kind = ItemKind::Macro;
                    m->macro = static_cast<MacroExpr*>(parse_macro(path));
                    // `m!(a);` and `m![a];` need the ";", while `m!{a}` ends at its brace. A ";"
                    // after the braced form gets the warning at the end of this function.
                    if (m->macro->delimiter != TokenKind::LBrace) expect(TokenKind::Semi);
                    item = m;
                    break;
                }
                // Stepping back makes the error below name the first token of the path rather than
                // the token after it.
                pos_ = save;
            }
            // Without attributes or a visibility nothing of an item has been read, so at top level
            // the token is described as leftover input. After `pub` or `#[a]` an item is clearly
            // begun, and the message asks for one.
            if (top_level && attrs.empty() && vis.kind == Visibility::Kind::Inherited)
                fail(peek().span, fmt::format("Expected end of file, but got {}", describe(kind())));
            // item is still null on this path and is dereferenced right below, so the failure
            // calls have to leave by throwing.
            fail_expected("item");
    }
    // The span is taken before a needless ";" is consumed, so it ends at the "}". Attributes and
    // visibility are stored here for whatever kind was parsed, which is why most of the helpers
    // leave those parameters unnamed.
    item->span = span_from(start);
    item->attrs = attrs;
    item->vis = vis;
    if (at(TokenKind::Semi) && braced_item(*item)) warn(bump().span, "Unnecessary semicolon");
    return item;
}

// fn := ("async" | "const")* "fn" ident "(" (pattern ("," pattern)* ","?)? ")" ("->" type)? block
FnItem* Parser::parse_fn(uint32_t start, std::span<Attribute> attrs, Visibility) {
    auto* fn = node<FnItem>();
    fn->kind = ItemKind::Fn;
    const uint32_t modifiers = peek().span.start;
    // Modifiers are accepted in either order and may repeat. The conflict is reported after `fn`
    // has been consumed, so the message covers the modifiers too, and the function is still
    // parsed.
    while (at(TokenKind::KwAsync) || at(TokenKind::KwConst)) {
        (at(TokenKind::KwAsync) ? fn->is_async : fn->is_const) = true;
        bump();
    }
    expect(TokenKind::KwFn);
    if (fn->is_async && fn->is_const) report(span_from(modifiers), "An `fn` can't both be `async` and `const` at the same time");
    const Token& name = expect(TokenKind::Ident);
    fn->name = {text(name.span), name.span};
    expect(TokenKind::LParen);
    {
        // The inner scope ends this guard before the body is parsed. parse_block opens its own, so
        // the parameter list does not add to the depth of the body.
        Depth depth(*this);
        List<Pattern*> params(patterns_);
        while (!at(TokenKind::RParen)) {
            params.push(parse_pattern());
            // After a comma the loop tests for ")" again, which is what allows `(a, b,)`. Without
            // a comma it stops, and the expect below demands the ")".
            if (!eat(TokenKind::Comma)) break;
        }
        expect(TokenKind::RParen);
        fn->params = params.finish(arena_);
    }
    if (at(TokenKind::Arrow)) {
        const uint32_t arrow = bump().span.start;
        // The type is parsed although it is refused, so that the error covers the arrow together
        // with the type and the body can still be read afterwards.
        fn->return_type = parse_type();
        report(span_from(arrow), "Adding a return type in functions is not supported");
    }
    for (const Attribute& attr : attrs) {
        // as_ident can yield null, and an attribute whose path gives no plain identifier then
        // counts as unknown. Unknown ones are reported one by one without giving up the function.
        const Ident* name_of = attr.path->as_ident();
        const bool known = attr.doc_comment || (name_of && (name_of->name == "test" || name_of->name == "bench" ||
                                                            name_of->name == "doc" || name_of->name == "builtin"));
        if (!known) report(attr.span, "Attributes on functions are not supported");
    }
    fn->body = parse_block();
    fn->span = span_from(start);
    return fn;
}

// struct-body := (("{" | "(") (outer-attrs visibility ident (":" type)? ("," ...)* ","?)? ("}" | ")"))?
StructBody Parser::parse_struct_body() {
    StructBody body;
    // Having neither delimiter is valid and consumes nothing: `struct S;` and a bare enum variant
    // end up here.
    if (!at(TokenKind::LParen) && !at(TokenKind::LBrace)) return body;
    const bool named = at(TokenKind::LBrace);
    // Both forms share the loop below and differ in their closing token. Tuple fields therefore
    // carry names too, as in `struct P(x, y);`.
    const TokenKind close = named ? TokenKind::RBrace : TokenKind::RParen;
    body.kind = named ? StructBody::Kind::Named : StructBody::Kind::Tuple;
    bump();
    List<FieldDecl> fields(field_decls_);
    while (!at(close)) {
        FieldDecl field;
        field.attrs = parse_outer_attributes();
        const uint32_t start = field.attrs.empty() ? peek().span.start : field.attrs.front().span.start;
        field.vis = parse_visibility();
        const Token& name = expect(TokenKind::Ident);
        field.name = {text(name.span), name.span};
        // A field's type is optional and is stored without complaint, unlike a function's return
        // type.
        if (eat(TokenKind::Colon)) field.type = parse_type();
        field.span = span_from(start);
        fields.push(field);
        if (!eat(TokenKind::Comma)) break;
    }
    expect(close);
    body.fields = fields.finish(arena_);
    return body;
}

// struct := "struct" ident ("{" fields "}" | "(" fields ")" ";" | ";")
Item* Parser::parse_struct(uint32_t, std::span<Attribute>, Visibility) {
    bump();
    auto* s = node<StructItem>();
    s->kind = ItemKind::Struct;
    const Token& name = expect(TokenKind::Ident);
    s->name = {text(name.span), name.span};
    s->body = parse_struct_body();
    // `struct S;` and `struct P(x);` need the ";", while a named body ends at its "}". parse_item
    // warns if a ";" follows that.
    if (s->body.kind != StructBody::Kind::Named) expect(TokenKind::Semi);
    return s;
}

// enum := "enum" ident "{" (outer-attrs ident struct-body ("," outer-attrs ident struct-body)* ","?)? "}"
Item* Parser::parse_enum(uint32_t, std::span<Attribute>, Visibility) {
    bump();
    auto* e = node<EnumItem>();
    e->kind = ItemKind::Enum;
    const Token& name = expect(TokenKind::Ident);
    e->name = {text(name.span), name.span};
    expect(TokenKind::LBrace);
    List<Variant> variants(variants_);
    while (!at(TokenKind::RBrace)) {
        Variant v;
        v.attrs = parse_outer_attributes();
        const uint32_t start = v.attrs.empty() ? peek().span.start : v.attrs.front().span.start;
        const Token& vname = expect(TokenKind::Ident);
        v.name = {text(vname.span), vname.span};
        // Sharing the struct body parser lets a variant be `A`, `A(x)` or `A { x }`. No ";" is
        // asked for here, because variants are separated by commas.
        v.body = parse_struct_body();
        v.span = span_from(start);
        variants.push(v);
        if (!eat(TokenKind::Comma)) break;
    }
    expect(TokenKind::RBrace);
    e->variants = variants.finish(arena_);
    return e;
}

// impl := "impl" path "{" (outer-attrs visibility fn)* "}"
Item* Parser::parse_impl(uint32_t, std::span<Attribute>, Visibility) {
    bump();
    auto* impl = node<ImplItem>();
    impl->kind = ItemKind::Impl;
    impl->target = parse_path(false);
    expect(TokenKind::LBrace);
    Depth depth(*this);
    List<Item*> items(items_);
    while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
        // The position is remembered so that the handler below can tell whether the failed attempt
        // and the recovery moved forward at all.
        const size_t before = pos_;
        try {
            std::span<Attribute> attrs = parse_outer_attributes();
            const uint32_t start = attrs.empty() ? peek().span.start : attrs.front().span.start;
            const Visibility vis = parse_visibility();
            // An impl holds functions and nothing else. `const` is let through since it may begin
            // `const fn`, and `const X = 1;` then fails inside parse_fn, where `fn` is expected.
            if (!at(TokenKind::KwFn) && !at(TokenKind::KwAsync) && !at(TokenKind::KwConst)) fail_expected("`fn` keyword");
            FnItem* fn = parse_fn(start, attrs, vis);
            // These functions do not pass through parse_item, so their attributes and visibility
            // have to be stored here.
            fn->attrs = attrs;
            fn->vis = vis;
            items.push(fn);
        } catch (const Bail&) {
            // After an abort the exception must travel on. Recovering here would carry on with
            // parsing that is meant to stop.
            if (aborted_) throw;
            recover_item();
            // If nothing was consumed, one token is skipped by force, or the loop would fail on
            // the same token forever.
            if (pos_ == before) bump();
        }
    }
    expect(TokenKind::RBrace);
    impl->items = items.finish(arena_);
    return impl;
}

// items := (outer-attrs item)*   (up to close or the end of the file, skipping past a bad item)
void Parser::parse_items_until(TokenKind close, List<Item*>& out) {
    while (!at(close) && !at(TokenKind::Eof)) {
        const size_t before = pos_;
        try {
            std::span<Attribute> attrs = parse_outer_attributes();
            // Passing false keeps the "end of file" wording out of nested items, which are
            // followed by a closing token. A bad item is dropped and the ones already in the list
            // stay.
            out.push(parse_item(attrs, false));
        } catch (const Bail&) {
            if (aborted_) throw;
            recover_item();
            if (pos_ == before) bump();
        }
    }
}

// mod := "mod" ident (";" | "{" inner-attrs items "}")
Item* Parser::parse_mod(uint32_t, std::span<Attribute>, Visibility) {
    bump();
    auto* m = node<ModItem>();
    m->kind = ItemKind::Mod;
    const Token& name = expect(TokenKind::Ident);
    m->name = {text(name.span), name.span};
    // `mod a;` returns with has_body unset. That flag alone separates it from `mod a {}`, as
    // neither has items, and braced_item relies on it.
    if (eat(TokenKind::Semi)) return m;
    expect(TokenKind::LBrace);
    Depth depth(*this);
    m->has_body = true;
    List<Attribute> inner(attrs_);
    // Inner attributes are read here, ahead of the items. A `#![a]` after an item is not picked up
    // by parse_outer_attributes and fails in parse_item.
    parse_inner_attributes(inner);
    m->inner_attrs = inner.finish(arena_);
    List<Item*> items(items_);
    parse_items_until(TokenKind::RBrace, items);
    expect(TokenKind::RBrace);
    m->items = items.finish(arena_);
    return m;
}

// use := "use" use-tree ";"
Item* Parser::parse_use(uint32_t, std::span<Attribute>, Visibility) {
    bump();
    auto* u = node<UseItem>();
    u->kind = ItemKind::Use;
    u->tree = parse_use_tree();
    expect(TokenKind::Semi);
    return u;
}

// use-tree := "::"? (segment "::")* (segment ("as" ident)? | "*" | "{" (use-tree ("," use-tree)* ","?)? "}")
UseTree* Parser::parse_use_tree() {
    // Groups can nest, as in `a::{b::{c}}`, and each level calls this function again with its own
    // guard.
    Depth depth(*this);
    auto* tree = node<UseTree>();
    const uint32_t start = peek().span.start;
    tree->global = eat(TokenKind::ColonColon);
    List<PathSegment> prefix(segments_);
    // A round either finishes the tree or adds one segment and its "::". For `a::b::{c, d as e}`
    // the prefix is a, b and the group holds two trees, the second with alias e. For `a::b` both
    // names land in the prefix and the kind stays Simple.
    while (true) {
        if (at(TokenKind::Star)) {
            bump();
            tree->kind = UseTree::Kind::Glob;
            break;
        }
        if (at(TokenKind::LBrace)) {
            bump();
            tree->kind = UseTree::Kind::Group;
            List<UseTree*> group(use_trees_);
            while (!at(TokenKind::RBrace)) {
                group.push(parse_use_tree());
                if (!eat(TokenKind::Comma)) break;
            }
            expect(TokenKind::RBrace);
            tree->group = group.finish(arena_);
            break;
        }
        PathSegment segment;
        // The reference is still read after the bump, so tokens must stay in place when the
        // position moves.
        const Token& t = peek();
        switch (t.kind) {
            case TokenKind::Ident: segment.kind = PathSegment::Kind::Ident; break;
            case TokenKind::KwSelfValue: segment.kind = PathSegment::Kind::SelfValue; break;
            case TokenKind::KwSelfType: segment.kind = PathSegment::Kind::SelfType; break;
            case TokenKind::KwSuper: segment.kind = PathSegment::Kind::Super; break;
            case TokenKind::KwCrate: segment.kind = PathSegment::Kind::Crate; break;
            default: fail_expected("identifier");
        }
        bump();
        segment.ident = {text(t.span), t.span};
        segment.span = t.span;
        prefix.push(segment);
        // With no "::" this was the last segment, and this is the one place where an alias is
        // accepted.
        if (!eat(TokenKind::ColonColon)) {
            if (eat(TokenKind::KwAs)) {
                const Token& alias = expect(TokenKind::Ident);
                tree->alias = Ident{text(alias.span), alias.span};
            }
            break;
        }
    }
    // Both checks report without consuming. In `use a::*::b;` the second "::" stays current, and
    // parse_use then meets it where it expects ";".
    if (tree->kind != UseTree::Kind::Simple && at(TokenKind::ColonColon))
        report(peek().span, "Another segment can't follow wildcard `*` or group imports");
    if (tree->kind != UseTree::Kind::Simple && at(TokenKind::KwAs))
        report(peek().span, "Use aliasing is not supported for wildcard `*` or group imports");
    tree->prefix = prefix.finish(arena_);
    tree->span = span_from(start);
    return tree;
}

// block := "{" stmt* "}"
Block* Parser::parse_block() {
    Depth depth(*this);
    auto* block = node<Block>();
    const uint32_t start = expect(TokenKind::LBrace).span.start;
    List<Stmt*> stmts(stmts_);
    while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
        const size_t before = pos_;
        try {
            // A lone ";" gives null and leaves no entry in the block.
            if (Stmt* stmt = parse_stmt()) stmts.push(stmt);
        } catch (const Bail&) {
            if (aborted_) throw;
            recover_statement();
            // As in the item loops, this guarantees progress. Here the recovery goes by statement,
            // so the rest of the block is still parsed.
            if (pos_ == before) bump();
        }
    }
    expect(TokenKind::RBrace);
    block->stmts = stmts.finish(arena_);
    block->span = span_from(start);
    return block;
}

// Attributes the grammar accepts where they mean nothing: any given is an error.
void Parser::check_attributes(std::span<Attribute> attrs, std::string_view message) {
    // One report covers the whole run, from the first attribute to the last.
    if (!attrs.empty()) report(attrs.front().span.to(attrs.back().span), std::string(message));
}

// stmt := ";" | outer-attrs (item | "let" pattern "=" expr ";" | block-like ("." ... | binop ...)? ";"? | expr ";"?)   (";" left out only before "}" or after a block-like)
Stmt* Parser::parse_stmt() {
    if (at(TokenKind::Semi)) {
        warn(bump().span, "Unnecessary semicolon");
        return nullptr;
    }
    const uint32_t start = peek().span.start;
    std::span<Attribute> attrs = parse_outer_attributes();
    // The attributes are consumed by now, so the choice depends on the token after them.
    if (at_item_start()) {
        auto* stmt = node<ItemStmt>();
        stmt->kind = StmtKind::Item;
        stmt->item = parse_item(attrs, false);
        // The item's own span is used because parse_item may have consumed a needless ";" beyond
        // it.
        stmt->span = stmt->item->span;
        return stmt;
    }
    if (at(TokenKind::KwLet)) {
        // This is an error, yet the declaration is still parsed and kept. The "=" below is
        // mandatory, so `let x;` fails.
        check_attributes(attrs, "Attributes on local declarations are not supported");
        bump();
        auto* let = node<LetStmt>();
        let->kind = StmtKind::Let;
        let->pattern = parse_pattern();
        expect(TokenKind::Eq);
        let->init = parse_expr();
        expect(TokenKind::Semi);
        let->span = span_from(start);
        return let;
    }
    check_attributes(attrs, at(TokenKind::LBrace) ? "Attributes on blocks are not supported" : "Unsupported attributes");
    auto* stmt = node<ExprStmt>();
    stmt->kind = StmtKind::Expr;
    if (at_block_like_start()) {
        // A block-like statement ends at its `}`: a call or index cannot follow it, while `.`
        // and binary operators continue it (`if c { a } else { b }` then `- 1` is one subtraction).
        Expr* head = parse_block_like({});
        stmt->expr = parse_expr({}, parse_postfix(head, false));
        // Getting the same node back means that no postfix or operator was attached, so the
        // statement ended at its "}". If something was attached, as in `if c { a } else { b } -
        // 1`, the ordinary ";" rule below applies.
        if (stmt->expr == head) {
            if (at(TokenKind::Semi)) {
                stmt->semi = true;
                warn(bump().span, "Unnecessary semicolon");
            }
            stmt->span = span_from(start);
            return stmt;
        }
    } else {
        stmt->expr = parse_expr();
    }
    // A missing ";" is accepted before "}", at the end of the file and after a block-like
    // expression. Otherwise it is reported and nothing is skipped: in `a b;` the error marks `a`,
    // and `b` is parsed as the next statement.
    if (eat(TokenKind::Semi)) {
        stmt->semi = true;
    } else if (!at(TokenKind::RBrace) && !at(TokenKind::Eof) && !is_block_like(*stmt->expr)) {
        report(stmt->expr->span, "Expected expression to be terminated by a semicolon `;`");
    }
    stmt->span = span_from(start);
    return stmt;
}

}  // namespace rune::detail
