// Patterns become type and shape tests, each followed by a jump to the failure label, then
// element loads and nested tests; bindings copy into fresh slots.
#include <unordered_set>

#include <fmt/format.h>

#include "rune/compiler/function.h"
#include "rune/types.h"

namespace rune::compiler {
namespace {

// Whether a pattern is the `..` of an open list.
bool is_rest(const ast::Pattern* p) { return p->kind == ast::PatternKind::Rest; }

const std::vector<std::string> kSomePath{"std", "option", "Option", "Some"};
const std::vector<std::string> kNonePath{"std", "option", "Option", "None"};
const std::vector<std::string> kOkPath{"std", "result", "Result", "Ok"};
const std::vector<std::string> kErrPath{"std", "result", "Result", "Err"};

}  // namespace

// Invariant: emits nothing; the name when the pattern is a plain binding rather than a test against an item.
std::optional<std::string_view> FnCompiler::binding(const ast::Pattern& p) {
    if (p.kind != ast::PatternKind::Path) return std::nullopt;
    const ast::Path& path = *static_cast<const ast::PathPattern&>(p).path;
    const auto* id = path.as_ident();
    if (!id) return std::nullopt;
    // A name that is an item (a unit struct or variant, a constant, `None`) is a test.
    Resolved r = c_.lookup(scope_, id->name);
    if (r.kind == Resolved::Kind::Def &&
        (r.def->kind == DefKind::Const ||
         ((r.def->kind == DefKind::Struct || r.def->kind == DefKind::Variant) &&
          r.def->body->kind == ast::StructBody::Kind::Unit)))
        return std::nullopt;
    if (r.kind == Resolved::Kind::External && r.external == kNonePath) return std::nullopt;
    return id->name;
}

// Invariant: emits nothing and reports nothing (the pattern itself reports its errors).
const Def* FnCompiler::variant_tested(const ast::Pattern& p, bool& catch_all) {
    catch_all = p.kind == ast::PatternKind::Wildcard || (p.kind == ast::PatternKind::Path && binding(p));
    const ast::Path* path = nullptr;
    if (p.kind == ast::PatternKind::Path && !catch_all) path = static_cast<const ast::PathPattern&>(p).path;
    if (p.kind == ast::PatternKind::Tuple) path = static_cast<const ast::TuplePattern&>(p).path;
    if (p.kind == ast::PatternKind::Object) path = static_cast<const ast::ObjectPattern&>(p).path;
    if (!path) return nullptr;
    Resolved r = c_.resolve(scope_, self_type_, *path, src_, false);
    return r.kind == Resolved::Kind::Def && r.def->kind == DefKind::Variant ? r.def : nullptr;
}

// Invariant: emits nothing; the first plain name inside p that names a constant, which would make the pattern a test of its value.
const ast::Pattern* FnCompiler::constant_in(const ast::Pattern& p) {
    switch (p.kind) {
        case ast::PatternKind::Path: {
            const auto* id = static_cast<const ast::PathPattern&>(p).path->as_ident();
            if (!id) return nullptr;
            Resolved r = c_.lookup(scope_, id->name);
            return r.kind == Resolved::Kind::Def && r.def->kind == DefKind::Const ? &p : nullptr;
        }
        case ast::PatternKind::Tuple:
        case ast::PatternKind::Vec: {
            auto items = p.kind == ast::PatternKind::Tuple ? static_cast<const ast::TuplePattern&>(p).items
                                                           : static_cast<const ast::VecPattern&>(p).items;
            for (const ast::Pattern* item : items)
                if (const ast::Pattern* c = constant_in(*item)) return c;
            return nullptr;
        }
        case ast::PatternKind::Object:
            for (const auto& f : static_cast<const ast::ObjectPattern&>(p).fields)
                if (f.pattern)
                    if (const ast::Pattern* c = constant_in(*f.pattern)) return c;
            return nullptr;
        default: return nullptr;
    }
}

// Invariant: jumps to fail unless op(value, h) holds; takes one temporary.
void FnCompiler::test(Op op, uint16_t value, Hash h, Label fail) {
    uint16_t t = temp();
    f_.emit(op, t, value, 0, static_cast<int32_t>(c_.out->hash(h)));
    f_.emit_jump(Op::JumpIfNotTrue, fail, t);
}

// Invariant: its bindings stay in scope after it returns; a value that does not match panics "pattern did not match".
void FnCompiler::bind_pattern(const ast::Pattern& p, uint16_t value) {
    if (auto name = binding(p)) {
        uint16_t r = temp();
        f_.emit(Op::Move, r, value);
        bind(*name, r);
        return;
    }
    // A constant's name here would not bind: the pattern could only test the value, so a binding that may fail is refused.
    if (const ast::Pattern* c = constant_in(p)) {
        auto name = static_cast<const ast::PathPattern*>(c)->path->as_ident()->name;
        error(c->span, fmt::format("`{}` is a constant, so this pattern only matches its value; bind another name, "
                                   "or test the value with `if let` or `match`", name));
        return;
    }
    Label fail = f_.label();
    Label ok = f_.label();
    pattern(p, value, fail);
    f_.emit_jump(Op::Jump, ok);
    f_.bind(fail);
    at(p.span);
    {
        Mark m = mark();
        panic_text("pattern did not match");
        next_ = std::max(next_, m.next);
    }
    f_.bind(ok);
}

// Tuple-like elements: kind 0 Vec, 1 tuple (or a tuple struct or variant, kind 2).
// Invariant: a Vec or tuple's length is checked before any element is read; elements match in order, the first mismatch jumps to fail.
void FnCompiler::items_pattern(std::span<ast::Pattern* const> items, uint16_t value, Label fail, int kind, Span span) {
    bool open = !items.empty() && is_rest(items.back());
    size_t n = open ? items.size() - 1 : items.size();
    for (size_t i = 0; i < n; ++i) {
        if (is_rest(items[i])) {
            error(items[i]->span, "Pattern `..` is not supported in this location");
            return;
        }
    }
    if (kind < 2) {
        uint16_t t = temp();
        at(span);
        f_.emit(open ? Op::LenGe : Op::LenEq, t, value, static_cast<uint16_t>(n), kind);
        f_.emit_jump(Op::JumpIfNotTrue, fail, t);
    }
    for (size_t i = 0; i < n; ++i) {
        if (items[i]->kind == ast::PatternKind::Wildcard) continue;
        uint16_t e = temp();
        at(items[i]->span);
        f_.emit(Op::GetIndex, e, value, static_cast<uint16_t>(i));
        taken_item_ = e;
        pattern(*items[i], e, fail);
        taken_item_ = UINT32_MAX;
    }
}

// Invariant: the caller already tested the keys or type; each field is read and matched in order, a bare key binds the field.
void FnCompiler::fields_pattern(const ast::ObjectPattern& p, uint16_t value, Label fail, const Def* type) {
    for (const auto& f : p.fields) {
        uint16_t e = temp();
        at(f.span);
        f_.emit(Op::GetField, e, value, 0, static_cast<int32_t>(c_.out->field_site(f.key)));
        if (f.pattern) {
            taken_item_ = e;
            pattern(*f.pattern, e, fail);
            taken_item_ = UINT32_MAX;
        } else {
            bind(f.key, e);
        }
    }
    (void)type;
}

// Invariant: falls through on a match with its bindings in scope, else jumps to fail; value itself is never written.
void FnCompiler::pattern(const ast::Pattern& p, uint16_t value, Label fail) {
    using P = ast::PatternKind;
    at(p.span);
    switch (p.kind) {
        case P::Wildcard: return;
        case P::Rest: error(p.span, "Pattern `..` is not supported in this location"); return;
        case P::Lit: {
            const ast::Expr* e = static_cast<const ast::LitPattern&>(p).expr;
            const ast::Expr* lit = e->kind == ast::ExprKind::Unary ? static_cast<const ast::UnaryExpr*>(e)->operand : e;
            if (lit->kind == ast::ExprKind::Lit && static_cast<const ast::LitExpr*>(lit)->lit.kind == ast::Literal::Kind::Float) {
                error(p.span, "This kind of expression is not supported as a pattern");
                return;
            }
            uint16_t t = temp();
            expr(*e, t);
            at(p.span);
            f_.emit(Op::StrictEq, t, value, t);
            f_.emit_jump(Op::JumpIfNotTrue, fail, t);
            return;
        }
        case P::Path: {
            if (auto name = binding(p)) {
                uint16_t r = temp();
                f_.emit(value == taken_item_ ? Op::Take : Op::Move, r, value);
                bind(*name, r);
                return;
            }
            const ast::Path& path = *static_cast<const ast::PathPattern&>(p).path;
            Resolved r = c_.resolve(scope_, self_type_, path, src_);
            if (!r) return;
            if (r.kind == Resolved::Kind::External) {
                if (r.external == kNonePath) {
                    test(Op::IsVariant, value, types::kNone, fail);
                    return;
                }
                // Constants of the context and orderings compare by value.
                uint16_t t = temp();
                size_t before = c_.diagnostics.error_count();
                external_value(r.external, t, p.span);
                if (c_.diagnostics.error_count() > before) return;
                f_.emit(Op::StrictEq, t, value, t);
                f_.emit_jump(Op::JumpIfNotTrue, fail, t);
                return;
            }
            Def* d = r.def;
            if (d->kind == DefKind::Const) {
                uint16_t t = temp();
                inline_const(d, t, p.span);
                at(p.span);
                f_.emit(Op::StrictEq, t, value, t);
                f_.emit_jump(Op::JumpIfNotTrue, fail, t);
                return;
            }
            if (d->kind == DefKind::Variant) {
                test(Op::IsVariant, value, path_hash(d->path), fail);
                return;
            }
            if (d->kind == DefKind::Struct) {
                test(Op::IsType, value, path_hash(d->path), fail);
                return;
            }
            error(p.span, "This kind of expression is not supported as a pattern");
            return;
        }
        case P::Tuple: {
            const auto& tp = static_cast<const ast::TuplePattern&>(p);
            if (!tp.path) {
                if (tp.items.empty()) {
                    uint16_t t = temp();
                    f_.emit(Op::IsUnit, t, value);
                    f_.emit_jump(Op::JumpIfNotTrue, fail, t);
                    return;
                }
                items_pattern(tp.items, value, fail, 1, p.span);
                return;
            }
            Resolved r = c_.resolve(scope_, self_type_, *tp.path, src_);
            if (!r) return;
            if (r.kind == Resolved::Kind::External) {
                const auto& x = r.external;
                Hash h = x == kSomePath ? types::kSome
                         : x == kOkPath ? types::kOk
                         : x == kErrPath ? types::kErr
                                         : path_hash(x);
                test(Op::IsVariant, value, h, fail);
                items_pattern(tp.items, value, fail, 2, p.span);
                return;
            }
            Def* d = r.def;
            if ((d->kind != DefKind::Struct && d->kind != DefKind::Variant) ||
                d->body->kind != ast::StructBody::Kind::Tuple) {
                error(p.span, fmt::format("Expected a tuple struct or variant, but `{}` is not one", join_path(d->path)));
                return;
            }
            bool open = !tp.items.empty() && is_rest(tp.items.back());
            size_t n = open ? tp.items.size() - 1 : tp.items.size();
            if (open ? n > d->body->fields.size() : n != d->body->fields.size()) {
                error(p.span, fmt::format("Wrong number of arguments {}, expected {}", n, d->body->fields.size()));
                return;
            }
            test(d->kind == DefKind::Variant ? Op::IsVariant : Op::IsType, value, path_hash(d->path), fail);
            items_pattern(tp.items, value, fail, 2, p.span);
            return;
        }
        case P::Vec: items_pattern(static_cast<const ast::VecPattern&>(p).items, value, fail, 0, p.span); return;
        case P::Object: {
            const auto& op = static_cast<const ast::ObjectPattern&>(p);
            std::vector<std::string> keys;
            std::unordered_set<std::string_view> seen;  // a pattern may have many thousand keys
            for (const auto& f : op.fields) {
                if (!seen.insert(f.key).second) {
                    error(f.key_span, "Duplicate key in literal object");
                    return;
                }
                keys.emplace_back(f.key);
            }
            if (!op.path) {
                uint16_t t = temp();
                f_.emit(Op::ObjectKeys, t, value, op.open ? 1 : 0, static_cast<int32_t>(c_.out->key_set(keys)));
                f_.emit_jump(Op::JumpIfNotTrue, fail, t);
                fields_pattern(op, value, fail, nullptr);
                return;
            }
            Resolved r = c_.resolve(scope_, self_type_, *op.path, src_);
            if (!r) return;
            if (r.kind == Resolved::Kind::External) {
                // `Type { .. }` of a native type: a type test.
                test(Op::IsType, value, path_hash(r.external), fail);
                fields_pattern(op, value, fail, nullptr);
                return;
            }
            Def* d = r.def;
            if ((d->kind != DefKind::Struct && d->kind != DefKind::Variant) || !d->body) {
                error(p.span, fmt::format("Expected a struct or variant, but `{}` is not one", join_path(d->path)));
                return;
            }
            std::string name = join_path(d->path);
            for (const auto& f : op.fields) {
                bool found = false;
                for (const auto& decl : d->body->fields) found = found || decl.name.name == f.key;
                if (!found) {
                    error(f.key_span, fmt::format("Field `{}` is not a field in `{}`", f.key, name));
                    return;
                }
            }
            if (!op.open && op.fields.size() != d->body->fields.size()) {
                error(p.span, fmt::format("Non-exhaustive pattern for `{}`", name));
                return;
            }
            test(d->kind == DefKind::Variant ? Op::IsVariant : Op::IsType, value, path_hash(d->path), fail);
            fields_pattern(op, value, fail, d);
            return;
        }
    }
}

}  // namespace rune::compiler
