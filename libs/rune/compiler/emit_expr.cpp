// Expressions: literals, paths, calls, operators, assignment, constructors and closures.
#include <unordered_set>

#include <fmt/format.h>

#include "rune/hash_append.h"
#include "rune/compiler/const_eval.h"
#include "rune/compiler/function.h"
#include "rune/types.h"

namespace rune::compiler {
namespace {

using K = ast::ExprKind;

// The expression inside any parentheses around it.
const ast::Expr& ungrouped(const ast::Expr& e) {
    const ast::Expr* x = &e;
    while (x->kind == K::Group) x = static_cast<const ast::GroupExpr*>(x)->inner;
    return *x;
}

// Whether a resolved outside path is exactly the wanted one.
bool is_path(const std::vector<std::string>& p, std::initializer_list<std::string_view> want) {
    return p.size() == want.size() && std::equal(p.begin(), p.end(), want.begin());
}

// The Ordering a resolved path names, if it names one.
std::optional<Ordering> ordering_of(const std::vector<std::string>& p) {
    if (p.size() != 4 || p[0] != "std" || p[1] != "cmp" || p[2] != "Ordering") return std::nullopt;
    if (p[3] == "Less") return Ordering::Less;
    if (p[3] == "Equal") return Ordering::Equal;
    if (p[3] == "Greater") return Ordering::Greater;
    return std::nullopt;
}

// The instruction that builds Some, Ok or Err, when the path names one of them.
std::optional<Op> variant_op(const std::vector<std::string>& p) {
    if (is_path(p, {"std", "option", "Option", "Some"})) return Op::Some;
    if (is_path(p, {"std", "result", "Result", "Ok"})) return Op::Ok;
    if (is_path(p, {"std", "result", "Result", "Err"})) return Op::Err;
    return std::nullopt;
}

struct IntBounds {
    bool is_signed;
    int64_t min;
    uint64_t max;
};

// The range of values a literal with this suffix may hold.
IntBounds bounds(ast::NumberSuffix s) {
    using S = ast::NumberSuffix;
    switch (s) {
        case S::U8: return {false, 0, 255};
        case S::U16: return {false, 0, 65535};
        case S::U32: return {false, 0, UINT32_MAX};
        case S::U64: return {false, 0, UINT64_MAX};
        case S::I8: return {true, -128, 127};
        case S::I16: return {true, -32768, 32767};
        case S::I32: return {true, INT32_MIN, INT32_MAX};
        default: return {true, INT64_MIN, INT64_MAX};
    }
}

// The instruction of a plain binary operator (not && || as is).
Op binary_op(ast::BinaryOp op) {
    switch (op) {
        case ast::BinaryOp::Add: return Op::Add;
        case ast::BinaryOp::Sub: return Op::Sub;
        case ast::BinaryOp::Mul: return Op::Mul;
        case ast::BinaryOp::Div: return Op::Div;
        case ast::BinaryOp::Rem: return Op::Rem;
        case ast::BinaryOp::BitAnd: return Op::BitAnd;
        case ast::BinaryOp::BitOr: return Op::BitOr;
        case ast::BinaryOp::BitXor: return Op::BitXor;
        case ast::BinaryOp::Shl: return Op::Shl;
        case ast::BinaryOp::Shr: return Op::Shr;
        case ast::BinaryOp::Eq: return Op::Eq;
        case ast::BinaryOp::Ne: return Op::Neq;
        case ast::BinaryOp::Lt: return Op::Lt;
        case ast::BinaryOp::Le: return Op::Le;
        case ast::BinaryOp::Gt: return Op::Gt;
        default: return Op::Ge;
    }
}

}  // namespace

std::optional<int32_t> small_int(const ast::Expr& e) {
    if (e.kind != K::Lit) return std::nullopt;
    const auto& lit = static_cast<const ast::LitExpr&>(e).lit;
    if (lit.kind != ast::Literal::Kind::Integer || lit.suffix != ast::NumberSuffix::None || lit.integer > 1'000'000)
        return std::nullopt;
    return static_cast<int32_t>(lit.integer);
}

// Invariant: e runs for its side effects only; its value lands in a temporary that is freed at once.
void FnCompiler::effect(const ast::Expr& e) {
    Mark m = mark();
    const uint16_t t = temp();
    expr(e, t);
    // The VM may leave a value that nothing reads unmade (`m.remove(k);` makes no Option).
    if (e.kind == K::MethodCall) f_.value_unused(t);
    reset(m);
}

// Invariant: a local (or self) is read in place with nothing emitted; anything else goes into a new temporary, taken until the caller resets.
uint16_t FnCompiler::operand(const ast::Expr& e) {
    if (e.kind == K::Path)
        if (const auto* id = static_cast<const ast::PathExpr&>(e).path->as_ident())
            if (const Local* l = local(id->name)) return l->reg;
    if (e.kind == K::Path) {
        const auto& p = *static_cast<const ast::PathExpr&>(e).path;
        if (p.segments.size() == 1 && p.segments[0].kind == ast::PathSegment::Kind::SelfValue)
            if (const Local* l = local("self")) return l->reg;
    }
    uint16_t t = temp();
    expr(e, t);
    return t;
}

// The local that `e` names when it is one bound since `m` (in the block that mark opened).
const FnCompiler::Local* FnCompiler::block_local(const ast::Expr& e, Mark m) const {
    if (e.kind != K::Path) return nullptr;
    const auto* id = static_cast<const ast::PathExpr&>(e).path->as_ident();
    const Local* l = id ? local(id->name) : nullptr;
    return l && l >= locals_.data() + m.locals && l->reg >= m.next ? l : nullptr;
}

// Invariant: dst holds the tail expression's value, or unit without one; locals and items declared inside end with the block.
void FnCompiler::block(const ast::Block& b, uint16_t dst) {
    struct Depth {
        uint32_t& depth;
        ~Depth() { --depth; }
    } depth{++block_depth_};
    Mark m = mark();
    Scope* saved = scope_;
    bool has_items = false;
    for (const ast::Stmt* s : b.stmts) has_items = has_items || s->kind == ast::StmtKind::Item;
    if (has_items) scope_ = c_.block_scope(scope_, path_, b.stmts, src_);
    const ast::Expr* tail = b.tail();
    for (const ast::Stmt* s : b.stmts) {
        switch (s->kind) {
            case ast::StmtKind::Item: break;
            case ast::StmtKind::Let: let(*static_cast<const ast::LetStmt*>(s)); break;
            case ast::StmtKind::Expr: {
                const ast::Expr* e = static_cast<const ast::ExprStmt*>(s)->expr;
                if (e != tail) effect(*e);
                else if (const Local* l = block_local(*e, m)) {
                    // The block's own local, named as its value, dies with the block.
                    at(e->span);
                    if (l->reg != dst) f_.emit(Op::Take, dst, l->reg);
                } else {
                    expr(*e, dst);
                }
                break;
            }
        }
    }
    // A nested block's locals let go of their values as it ends (a loop's body, a branch),
    // not when their slots are next written; a function's body has its return for that.
    uint32_t end = m.next;
    for (size_t i = m.locals; i < locals_.size(); ++i)
        if (locals_[i].reg >= m.next) end = std::max<uint32_t>(end, locals_[i].reg + 1u);
    const bool clears = block_depth_ > 1 && end > m.next && (dst < m.next || dst >= end);
    const auto first = static_cast<uint16_t>(m.next), count = static_cast<uint16_t>(end - m.next);
    if (!tail) {
        at({b.span.end > 0 ? b.span.end - 1 : 0, b.span.end});
        if (clears) f_.emit(Op::LoadUnitClear, dst, first, count);
        else f_.emit(Op::LoadUnit, dst);
    } else if (clears && !f_.clear_with_last(dst, first, count)) {
        // A tail that ends in its unit (a loop, an `if` without `else`) lets go of them there, in
        // the same slot; after a value put in dst, one more slot does: the first local's, set
        // to unit with the rest.
        at({b.span.end > 0 ? b.span.end - 1 : 0, b.span.end});
        f_.emit(Op::LoadUnitClear, first, first, count);
    }
    scope_ = saved;
    reset(m);
}

// Invariant: dst holds e's value unless e diverges; every temporary and local it took is released on return.
void FnCompiler::expr(const ast::Expr& e, uint16_t dst) {
    if (!c_.enter_expr(src_, e.span)) return;
    struct Leave {
        Compiler& c;
        ~Leave() { c.leave_expr(); }
    } leave{c_};
    at(e.span);
    Mark m = mark();
    switch (e.kind) {
        case K::Lit: literal(static_cast<const ast::LitExpr&>(e).lit, false, dst, e.span); break;
        case K::Path: path(static_cast<const ast::PathExpr&>(e), dst); break;
        case K::Tuple: {
            const auto& items = static_cast<const ast::TupleExpr&>(e).items;
            if (items.empty()) {
                f_.emit(Op::LoadUnit, dst);
                break;
            }
            uint16_t first = temps(items.size());
            args_into(items, first);
            at(e.span);
            f_.emit(Op::Tuple, dst, first, static_cast<uint16_t>(items.size()));
            break;
        }
        case K::Vec: {
            const auto& items = static_cast<const ast::VecExpr&>(e).items;
            uint16_t first = temps(items.size());
            args_into(items, first);
            at(e.span);
            f_.emit(Op::Vec, dst, first, static_cast<uint16_t>(items.size()));
            break;
        }
        case K::Object: object_literal(static_cast<const ast::ObjectExpr&>(e), dst); break;
        case K::Struct: struct_literal(static_cast<const ast::StructExpr&>(e), dst); break;
        case K::Group: expr(*static_cast<const ast::GroupExpr&>(e).inner, dst); break;
        case K::Block: {
            const auto& b = static_cast<const ast::BlockExpr&>(e);
            if (b.is_async) error(e.span, "Async blocks are not supported");
            else if (b.label) labeled_block(b, dst);
            else block(*b.block, dst);
            break;
        }
        case K::If: if_expr(static_cast<const ast::IfExpr&>(e), dst); break;
        case K::Match: match_expr(static_cast<const ast::MatchExpr&>(e), dst); break;
        case K::While: while_expr(static_cast<const ast::WhileExpr&>(e), dst); break;
        case K::Loop: loop_expr(static_cast<const ast::LoopExpr&>(e), dst); break;
        case K::For: for_expr(static_cast<const ast::ForExpr&>(e), dst); break;
        case K::Break: break_expr(static_cast<const ast::BreakExpr&>(e)); break;
        case K::Continue: continue_expr(static_cast<const ast::ContinueExpr&>(e)); break;
        case K::Return: {
            const auto& r = static_cast<const ast::ReturnExpr&>(e);
            if (!r.value) {
                f_.emit(Op::ReturnUnit);
                break;
            }
            uint16_t t = operand(*r.value);
            at(e.span);
            f_.emit(Op::Return, t);
            break;
        }
        case K::Yield: {
            const auto& y = static_cast<const ast::YieldExpr&>(e);
            if (!generator_) {
                error(e.span, "Yield is only supported in functions");
                break;
            }
            uint16_t t = temp();
            if (y.value) expr(*y.value, t);
            else f_.emit(Op::LoadUnit, t);
            at(e.span);
            f_.emit(Op::Yield, dst, t);
            break;
        }
        case K::Await: error(e.span, "Expression `.await` outside of async function or block"); break;
        case K::Select: error(e.span, "Async `select` is not supported"); break;
        case K::Try: {
            uint16_t t = operand(*static_cast<const ast::PostfixExpr&>(e).target);
            at(e.span);
            f_.emit(Op::Try, dst, t);
            break;
        }
        case K::Closure: closure(static_cast<const ast::ClosureExpr&>(e), dst); break;
        case K::Call: call(static_cast<const ast::CallExpr&>(e), dst); break;
        case K::MethodCall: method_call(static_cast<const ast::MethodCallExpr&>(e), dst); break;
        case K::Field: {
            const auto& fe = static_cast<const ast::FieldExpr&>(e);
            uint16_t t = operand(*fe.target);
            at(e.span);
            // `v[i].0`: d marks a read of a temporary that nothing reads after, so that the VM
            // may take the item from the indexed value itself (IndexItem).
            if (fe.is_index)
                f_.emit(Op::GetIndex, dst, t, static_cast<uint16_t>(fe.index), fe.target->kind == K::Index ? 1 : 0);
            else f_.emit(Op::GetField, dst, t, 0, static_cast<int32_t>(c_.out->field_site(fe.name.name)));
            break;
        }
        case K::Index: {
            const auto& ie = static_cast<const ast::IndexExpr&>(e);
            uint16_t t = operand(*ie.target);
            uint16_t i = operand(*ie.index);
            at(e.span);
            f_.emit(Op::IndexGet, dst, t, i);
            break;
        }
        case K::Unary: {
            const auto& u = static_cast<const ast::UnaryExpr&>(e);
            if (u.op == ast::UnaryOp::Neg && u.operand->kind == K::Lit) {
                const auto& lit = static_cast<const ast::LitExpr&>(*u.operand).lit;
                if (lit.kind == ast::Literal::Kind::Integer || lit.kind == ast::Literal::Kind::Float) {
                    literal(lit, true, dst, e.span);
                    break;
                }
            }
            if (u.op == ast::UnaryOp::Ref || u.op == ast::UnaryOp::Deref) {
                error(e.span, u.op == ast::UnaryOp::Ref ? "Cannot take reference of expression"
                                                        : "Unsupported unary operator `*`");
                break;
            }
            uint16_t t = operand(*u.operand);
            at(e.span);
            f_.emit(u.op == ast::UnaryOp::Neg ? Op::Neg : Op::Not, dst, t);
            break;
        }
        case K::Binary: binary(static_cast<const ast::BinaryExpr&>(e), dst); break;
        case K::Assign: assign(static_cast<const ast::AssignExpr&>(e), dst); break;
        case K::Range: range(static_cast<const ast::RangeExpr&>(e), dst); break;
        case K::Template: template_expr(static_cast<const ast::TemplateExpr&>(e), dst); break;
        case K::Macro: macro(static_cast<const ast::MacroExpr&>(e), dst); break;
    }
    reset(m);
}

// Invariant: args[i] lands in slot first + i, left to right; the caller reserved the consecutive slots.
void FnCompiler::args_into(std::span<ast::Expr* const> args, uint16_t first) {
    for (size_t i = 0; i < args.size(); ++i) expr(*args[i], static_cast<uint16_t>(first + i));
}

// Invariant: dst holds the literal, negated when asked with bounds checked after the sign; out of bounds is an error and writes nothing.
void FnCompiler::literal(const ast::Literal& lit, bool negate, uint16_t dst, Span span) {
    using L = ast::Literal::Kind;
    auto constant = [&](Value v) { f_.emit(Op::LoadConst, dst, 0, 0, static_cast<int32_t>(c_.out->constant(v))); };
    switch (lit.kind) {
        case L::Bool: f_.emit(Op::LoadBool, dst, lit.boolean ? 1 : 0); return;
        case L::Char: constant(Value::character(lit.character)); return;
        case L::Byte: constant(Value::u64(lit.integer)); return;
        case L::String: f_.emit(Op::LoadStr, dst, 0, 0, static_cast<int32_t>(c_.out->string(lit.text))); return;
        case L::ByteString: f_.emit(Op::LoadBytes, dst, 0, 0, static_cast<int32_t>(c_.out->string(lit.text))); return;
        case L::Float: constant(Value::f64(negate ? -lit.number : lit.number)); return;
        case L::Integer: break;
    }
    if (lit.suffix == ast::NumberSuffix::F64 || lit.suffix == ast::NumberSuffix::F32) {
        auto f = static_cast<double>(lit.integer);
        constant(Value::f64(negate ? -f : f));
        return;
    }
    IntBounds b = bounds(lit.suffix);
    if (!b.is_signed) {
        if (negate || lit.integer > b.max) {
            error(span, fmt::format("Unsigned number literal out of bounds `0` to `{}`", b.max));
            return;
        }
        constant(Value::u64(lit.integer));
        return;
    }
    uint64_t limit = negate ? static_cast<uint64_t>(-(b.min + 1)) + 1 : b.max;
    if (lit.integer > limit) {
        error(span, fmt::format("Signed number literal out of bounds `{}` to `{}`", b.min, b.max));
        return;
    }
    int64_t v = negate ? static_cast<int64_t>(0 - lit.integer) : static_cast<int64_t>(lit.integer);
    if (v >= INT32_MIN && v <= INT32_MAX) f_.emit(Op::LoadInt, dst, 0, 0, static_cast<int32_t>(v));
    else constant(Value::i64(v));
}

// Invariant: dst holds the folded value; a string is loaded fresh at every use, as a literal is.
void FnCompiler::const_value(const ConstValue& v, uint16_t dst) {
    if (const std::string* text = v.string()) {
        // A fresh String at every use, as a literal gives.
        f_.emit(Op::LoadStr, dst, 0, 0, static_cast<int32_t>(c_.out->string(*text)));
    } else if (std::holds_alternative<std::monostate>(v.v)) {
        f_.emit(Op::LoadUnit, dst);
    } else if (const bool* b = std::get_if<bool>(&v.v)) {
        f_.emit(Op::LoadBool, dst, *b ? 1 : 0);
    } else if (const int64_t* i = std::get_if<int64_t>(&v.v); i && *i >= INT32_MIN && *i <= INT32_MAX) {
        f_.emit(Op::LoadInt, dst, 0, 0, static_cast<int32_t>(*i));
    } else {
        f_.emit(Op::LoadConst, dst, 0, 0, static_cast<int32_t>(c_.out->constant(v.inline_value())));
    }
}

// Invariant: dst holds the constant, folded at most once per unit; an unfoldable one runs here in its own module without the use site's locals.
void FnCompiler::inline_const(Def* def, uint16_t dst, Span span) {
    if (def->evaluating) {
        error(span, fmt::format("Constant `{}` depends on itself", join_path(def->path)));
        return;
    }
    // Each level is a few native frames: a long chain of constants must not exhaust the stack.
    if (const_depth_ >= kMaxConstDepth) {
        error(span, fmt::format("Constants nest too deeply, at most {} levels are supported", kMaxConstDepth));
        return;
    }
    // Constants that use others twice double at every level; the code they expand to is bounded.
    if (++const_uses_ > kMaxConstUses) {
        if (const_uses_ == kMaxConstUses + 1)
            error(span, fmt::format("Constants expand too far, at most {} uses are supported in one function",
                                    kMaxConstUses));
        return;
    }
    ++const_depth_;
    struct Leave {
        uint32_t& depth;
        ~Leave() { --depth; }
    } leave{const_depth_};
    // A constant is its expression, evaluated where it is used, in its own module and
    // without the locals of the use site.
    auto cached = c_.folded.find(def);
    if (cached == c_.folded.end()) {
        def->evaluating = true;
        ConstEvaluator eval(c_, def->module, def->source);
        auto v = eval.eval(*def->constant->value);
        def->evaluating = false;
        cached = c_.folded.emplace(def, v ? std::make_shared<const ConstValue>(std::move(*v)) : nullptr).first;
    }
    if (cached->second) {
        const_value(*cached->second, dst);
        return;
    }
    def->evaluating = true;
    std::optional<uint32_t> data = data_constant(def);
    if (data) {
        def->evaluating = false;
        f_.emit(Op::LoadData, dst, 0, 0, static_cast<int32_t>(*data));
        return;
    }
    // Not foldable here (a call, an error the run reports): the expression runs.
    Scope* saved_scope = scope_;
    SourceId saved_src = src_;
    std::vector<Local> saved_locals = std::move(locals_);
    locals_.clear();
    scope_ = def->module;
    src_ = def->source;
    expr(*def->constant->value, dst);
    locals_ = std::move(saved_locals);
    scope_ = saved_scope;
    src_ = saved_src;
    def->evaluating = false;
}

// Invariant: dst holds what an outside path names (None, an Ordering, a plain context constant, a function or a type), else an error.
void FnCompiler::external_value(const std::vector<std::string>& p, uint16_t dst, Span span) {
    if (is_path(p, {"std", "option", "Option", "None"})) {
        f_.emit(Op::None, dst);
        return;
    }
    if (auto o = ordering_of(p)) {
        f_.emit(Op::LoadConst, dst, 0, 0, static_cast<int32_t>(c_.out->constant(Value::ordering(*o))));
        return;
    }
    Hash h = path_hash(p);
    if (const Value* v = c_.context.constant(h); v && !v->is_heap()) {
        f_.emit(Op::LoadConst, dst, 0, 0, static_cast<int32_t>(c_.out->constant(*v)));
        return;
    }
    if (c_.context.lookup(h)) {
        f_.emit(Op::LoadFn, dst, 0, 0, static_cast<int32_t>(c_.out->call_site(h)));
        return;
    }
    // Type names (`Vec`, `i64`, `HashMap`) are type values.
    char first = p.back().empty() ? 'a' : p.back()[0];
    static const std::unordered_set<std::string_view> primitives = {"bool", "char", "i64", "u64", "f64", "u8"};
    if (std::isupper(static_cast<unsigned char>(first)) || primitives.contains(p.back())) {
        f_.emit(Op::LoadType, dst, 0, 0, static_cast<int32_t>(c_.out->hash(h)));
        return;
    }
    c_.missing_item(src_, span, join_path(p));
}

// The context's function an outside path names, with the variant its turbofish names
// (`Iter::collect::<Object>`); none, reported, when the context has no such function.
std::optional<Hash> FnCompiler::native_function(const ast::Path& p, const std::vector<std::string>& external,
                                                Span span) {
    Hash h = path_hash(external);
    if (const auto& generics = p.segments.back().generics; !generics.empty()) {
        if (generics.size() > 1) {
            error(span, "At most one type parameter is supported");
            return std::nullopt;
        }
        std::vector<std::string> prefix(external.begin(), external.end() - 1);
        h = hash_path_append(path_hash(prefix), hash_with_params(hash_ident(external.back()), {generic_hash(*generics[0])}));
    }
    if (!c_.context.lookup(h)) {
        c_.missing_item(src_, p.span, join_path(external));
        return std::nullopt;
    }
    return h;
}

// Invariant: dst holds the value the path names; a local is copied, with nothing emitted when it already sits in dst.
void FnCompiler::path(const ast::PathExpr& e, uint16_t dst) {
    const ast::Path& p = *e.path;
    if (const auto* id = p.as_ident()) {
        if (const Local* l = local(id->name)) {
            if (l->reg != dst) f_.emit(Op::Move, dst, l->reg);
            return;
        }
    }
    if (p.segments.size() == 1 && p.segments[0].kind == ast::PathSegment::Kind::SelfValue) {
        if (const Local* l = local("self")) {
            if (l->reg != dst) f_.emit(Op::Move, dst, l->reg);
        } else {
            error(e.span, "Keyword `self` is only supported in functions of `impl` blocks");
        }
        return;
    }
    Resolved r = c_.resolve(scope_, self_type_, p, src_);
    if (!r) return;
    if (r.kind == Resolved::Kind::External) {
        if (p.segments.back().generics.empty()) {
            external_value(r.external, dst, e.span);
        } else if (std::optional<Hash> h = native_function(p, r.external, e.span)) {
            f_.emit(Op::LoadFn, dst, 0, 0, static_cast<int32_t>(c_.out->call_site(*h)));
        }
        return;
    }
    Def* d = r.def;
    switch (d->kind) {
        case DefKind::Fn:
            c_.reference(d);
            f_.emit(Op::LoadFn, dst, 0, 0, static_cast<int32_t>(c_.out->call_site(path_hash(d->path))));
            return;
        case DefKind::Struct:
        case DefKind::Variant:
            if (d->body->kind == ast::StructBody::Kind::Unit) {
                f_.emit(Op::Struct, dst, dst, 0, static_cast<int32_t>(c_.type_index(d)));
                return;
            }
            if (d->body->kind == ast::StructBody::Kind::Tuple) {
                // The name of a tuple struct or variant is its constructor function.
                Hash h = c_.constructor(d);
                at(e.span);
                f_.emit(Op::LoadFn, dst, 0, 0, static_cast<int32_t>(c_.out->call_site(h)));
                return;
            }
            if (d->kind == DefKind::Variant) break;
            [[fallthrough]];
        case DefKind::Enum:
            f_.emit(Op::LoadType, dst, 0, 0, static_cast<int32_t>(c_.out->hash(path_hash(d->path))));
            return;
        case DefKind::Const: inline_const(d, dst, e.span); return;
        default: break;
    }
    error(e.span, fmt::format("Expected a value, but `{}` is not one", join_path(d->path)));
}

// Invariant: arguments go into consecutive fresh slots (after the callee value, when it is computed), left to right, before the call writes dst.
void FnCompiler::call(const ast::CallExpr& e, uint16_t dst) {
    auto n = e.args.size();
    const ast::Path* p = e.callee->kind == K::Path ? static_cast<const ast::PathExpr*>(e.callee)->path : nullptr;
    bool is_local = p && p->as_ident() && local(p->as_ident()->name);
    if (p && !is_local && !(p->segments.size() == 1 && p->segments[0].kind == ast::PathSegment::Kind::SelfValue)) {
        Resolved r = c_.resolve(scope_, self_type_, *p, src_);
        if (!r) return;
        if (r.kind == Resolved::Kind::External) {
            if (auto op = variant_op(r.external)) {
                if (n != 1) {
                    error(e.span, fmt::format("Wrong number of arguments {}, expected 1", n));
                    return;
                }
                uint16_t t = operand(*e.args[0]);
                at(e.span);
                f_.emit(*op, dst, t);
                return;
            }
            const std::optional<Hash> found = native_function(*p, r.external, e.span);
            if (!found) return;
            const Hash h = *found;
            uint16_t first = temps(n);
            args_into(e.args, first);
            at(e.span);
            f_.emit(Op::Call, dst, first, static_cast<uint16_t>(n), static_cast<int32_t>(c_.out->call_site(h)));
            return;
        }
        Def* d = r.def;
        if (d->kind == DefKind::Fn) {
            c_.reference(d);
            uint16_t first = temps(n);
            args_into(e.args, first);
            at(e.span);
            f_.emit(Op::Call, dst, first, static_cast<uint16_t>(n), static_cast<int32_t>(c_.out->call_site(path_hash(d->path))));
            return;
        }
        if ((d->kind == DefKind::Struct || d->kind == DefKind::Variant) && d->body->kind != ast::StructBody::Kind::Named) {
            size_t arity = d->body->kind == ast::StructBody::Kind::Tuple ? d->body->fields.size() : 0;
            if (n != arity) {
                error(e.span, fmt::format("Wrong number of arguments {}, expected {}", n, arity));
                return;
            }
            uint16_t first = temps(n);
            args_into(e.args, first);
            at(e.span);
            f_.emit(Op::Struct, dst, first, 0, static_cast<int32_t>(c_.type_index(d)));
            return;
        }
    }
    uint16_t first = temps(n + 1);
    expr(*e.callee, first);
    args_into(e.args, static_cast<uint16_t>(first + 1));
    at(e.span);
    f_.emit(Op::CallValue, dst, first, static_cast<uint16_t>(n));
}

// Invariant: emits nothing; 0 when the type parameter names no type.
Hash FnCompiler::generic_hash(const ast::Type& t) {
    if (t.kind != ast::Type::Kind::Path || !t.path) return 0;
    Resolved r = c_.resolve(scope_, self_type_, *t.path, src_);
    if (r.kind == Resolved::Kind::External) return path_hash(r.external);
    if (r.kind == Resolved::Kind::Def) return path_hash(r.def->path);
    return 0;
}

// Invariant: receiver then arguments in consecutive fresh slots, left to right; the call reads n + 1 slots and writes dst.
void FnCompiler::method_call(const ast::MethodCallExpr& e, uint16_t dst) {
    auto n = e.args.size();
    uint16_t first = temps(n + 1);
    expr(*e.receiver, first);
    args_into(e.args, static_cast<uint16_t>(first + 1));
    Hash name = hash_ident(e.name.name);
    if (!e.generics.empty()) {
        // Turbofish forms are registered under the name with its type parameters.
        if (e.generics.size() == 1) name = hash_with_params(name, {generic_hash(*e.generics[0])});
        else error(e.span, "At most one type parameter is supported");
    }
    at(e.span);
    f_.emit(Op::CallMethod, dst, first, static_cast<uint16_t>(n + 1), static_cast<int32_t>(c_.out->method_site(e.name.name, name)));
}

// Invariant: emits nothing; a variant gives its enum's hash.
std::optional<Hash> FnCompiler::type_hash_of(const ast::Path& p, bool report) {
    Resolved r = c_.resolve(scope_, self_type_, p, src_, report);
    if (r.kind == Resolved::Kind::External) return path_hash(r.external);
    if (r.kind == Resolved::Kind::Def && (r.def->kind == DefKind::Struct || r.def->kind == DefKind::Enum))
        return path_hash(r.def->path);
    if (r.kind == Resolved::Kind::Def && r.def->kind == DefKind::Variant) return path_hash(r.def->owner->path);
    return std::nullopt;
}

// Invariant: emits nothing; none for anything but a plain path that is not a local.
std::optional<Hash> FnCompiler::type_hash_of(const ast::Expr& e, bool report) {
    const ast::Expr* x = &ungrouped(e);
    if (x->kind != K::Path) return std::nullopt;
    const ast::Path& p = *static_cast<const ast::PathExpr*>(x)->path;
    if (p.as_ident() && local(p.as_ident()->name)) return std::nullopt;
    return type_hash_of(p, report);
}

// Invariant: emits nothing; why the right side of `is` can never be a type, when the code says
// so: a variant (an enum's value, which `is` would test as its whole enum) or a literal value.
std::optional<std::string> FnCompiler::value_after_is(const ast::Expr& e) {
    const ast::Expr* x = &ungrouped(e);
    const std::string_view written = c_.sources[src_].text().substr(x->span.start, x->span.size());
    if (x->kind == K::Path) {
        const ast::Path& p = *static_cast<const ast::PathExpr*>(x)->path;
        if (p.as_ident() && local(p.as_ident()->name)) return std::nullopt;
        Resolved r = c_.resolve(scope_, self_type_, p, src_, false);
        std::string_view owner;
        if (r.kind == Resolved::Kind::Def && r.def->kind == DefKind::Variant) owner = r.def->owner->name;
        if (r.kind == Resolved::Kind::External && r.external.size() >= 2 &&
            (variant_op(r.external) || is_path(r.external, {"std", "option", "Option", "None"}) ||
             ordering_of(r.external)))
            owner = r.external[r.external.size() - 2];
        if (owner.empty()) return std::nullopt;
        return fmt::format("`is` tests a type, and `{}` is a variant of `{}`: test a variant with `match` or "
                           "`if let`; `is {}` is true for every variant",
                           written, owner, owner);
    }
    switch (x->kind) {
        case K::Lit:
        case K::Tuple:
        case K::Vec:
        case K::Object:
        case K::Struct:
        case K::Template:
        case K::Range:
        case K::Closure:
            return fmt::format("`is` tests a type, and `{}` is a value: compare values with `==`, or test a "
                               "shape with `match` or `if let`",
                               written);
        default: return std::nullopt;
    }
}

// Invariant: dst holds the result; && and || write both sides into dst and run the right only when needed; other operators run left then right once each.
void FnCompiler::binary(const ast::BinaryExpr& e, uint16_t dst) {
    using B = ast::BinaryOp;
    switch (e.op) {
        case B::And:
        case B::Or: {
            // `a && b` is `a` when `a` is exactly false, else `b` unchecked; `||` mirrors it.
            Label end = f_.label();
            expr(*e.lhs, dst);
            at(e.op_span);
            f_.emit_jump(e.op == B::And ? Op::JumpIfFalse : Op::JumpIfTrue, end, dst);
            expr(*e.rhs, dst);
            f_.bind(end);
            return;
        }
        case B::As: {
            uint16_t a = operand(*e.lhs);
            auto h = type_hash_of(*e.rhs, true);
            if (!h) {
                if (!c_.diagnostics.has_errors()) error(e.rhs->span, "Expected a type after `as`");
                return;
            }
            at(e.span);
            f_.emit(Op::As, dst, a, 0, static_cast<int32_t>(c_.out->hash(*h)));
            return;
        }
        case B::Is:
        case B::IsNot: {
            if (std::optional<std::string> why = value_after_is(*e.rhs)) {
                error(ungrouped(*e.rhs).span, std::move(*why));
                return;
            }
            uint16_t a = operand(*e.lhs);
            if (auto h = type_hash_of(*e.rhs, false)) {
                at(e.span);
                f_.emit(Op::IsType, dst, a, 0, static_cast<int32_t>(c_.out->hash(*h)));
            } else {
                uint16_t t = operand(*e.rhs);
                at(e.span);
                f_.emit(Op::Is, dst, a, t);
            }
            if (e.op == B::IsNot) f_.emit(Op::Not, dst, dst);
            return;
        }
        default: break;
    }
    uint16_t a = operand(*e.lhs);
    if (e.op == B::Add || e.op == B::Sub) {
        if (auto imm = small_int(*e.rhs)) {
            at(e.span);
            f_.emit(Op::AddImm, dst, a, 0, e.op == B::Add ? *imm : -*imm);
            return;
        }
    }
    uint16_t b = operand(*e.rhs);
    at(e.span);
    f_.emit(binary_op(e.op), dst, a, b);
}

// Invariant: a target's container and index run before the value; the value is stored once, at the end, and dst holds unit.
void FnCompiler::assign(const ast::AssignExpr& e, uint16_t dst) {
    const ast::Expr& target = *e.target;
    auto local_target = [&]() -> const Local* {
        if (target.kind != K::Path) return nullptr;
        const ast::Path& p = *static_cast<const ast::PathExpr&>(target).path;
        if (const auto* id = p.as_ident()) return local(id->name);
        if (p.segments.size() == 1 && p.segments[0].kind == ast::PathSegment::Kind::SelfValue) return local("self");
        return nullptr;
    };
    // The local's slot, kept apart from the local itself: the value may bind names of its own
    // (a `match` arm's), which can move the list of locals.
    const Local* target_local = local_target();
    const std::optional<uint16_t> slot = target_local ? std::optional<uint16_t>(target_local->reg) : std::nullopt;
    // A value made in a temporary of this assignment is read by nothing after it: the target
    // takes it, with no count up now and down when the temporary is next written.
    const uint32_t first_temp = next_;
    if (e.op == ast::AssignOp::Assign) {
        if (slot) {
            // Straight into the slot when the value is written only at the end.
            bool direct = e.value->kind == K::Lit || e.value->kind == K::Call || e.value->kind == K::MethodCall ||
                          (e.value->kind == K::Binary &&
                           static_cast<const ast::BinaryExpr*>(e.value)->op != ast::BinaryOp::And &&
                           static_cast<const ast::BinaryExpr*>(e.value)->op != ast::BinaryOp::Or);
            if (direct) {
                expr(*e.value, *slot);
            } else {
                uint16_t t = operand(*e.value);
                at(e.span);
                if (t != *slot) f_.emit(t >= first_temp ? Op::Take : Op::Move, *slot, t);
            }
        } else if (target.kind == K::Field) {
            const auto& fe = static_cast<const ast::FieldExpr&>(target);
            uint16_t o = operand(*fe.target);
            uint16_t v = operand(*e.value);
            at(e.span);
            if (fe.is_index) f_.emit(Op::SetIndex, o, v, static_cast<uint16_t>(fe.index));
            else f_.emit(Op::SetField, o, v, 0, static_cast<int32_t>(c_.out->field_site(fe.name.name)));
        } else if (target.kind == K::Index) {
            const auto& ie = static_cast<const ast::IndexExpr&>(target);
            uint16_t o = operand(*ie.target);
            uint16_t i = operand(*ie.index);
            uint16_t v = operand(*e.value);
            at(e.span);
            f_.emit(Op::IndexSet, o, i, v);
        } else {
            error(target.span, "Cannot assign to expression");
            return;
        }
        f_.emit(Op::LoadUnit, dst);
        return;
    }
    auto op = static_cast<uint16_t>(static_cast<int>(e.op) - static_cast<int>(ast::AssignOp::Add));
    if (slot) {
        uint16_t v = operand(*e.value);
        at(e.span);
        // A literal or a template is made in a fresh temporary, which the append may skip.
        if (e.op == ast::AssignOp::Add && (e.value->kind == K::Lit || e.value->kind == K::Template))
            f_.emit_append(*slot, v);
        else
            f_.emit(Op::AssignOp, *slot, v, op);
    } else if (target.kind == K::Field) {
        const auto& fe = static_cast<const ast::FieldExpr&>(target);
        uint16_t o = operand(*fe.target);
        uint16_t v = operand(*e.value);
        at(e.span);
        if (fe.is_index) {
            uint16_t t = temp();
            f_.emit(Op::GetIndex, t, o, static_cast<uint16_t>(fe.index));
            f_.emit(Op::AssignOp, t, v, op);
            f_.emit(Op::SetIndex, o, t, static_cast<uint16_t>(fe.index));
        } else {
            f_.emit(Op::FieldAssignOp, o, v, op, static_cast<int32_t>(c_.out->field_site(fe.name.name)));
        }
    } else if (target.kind == K::Index) {
        // The item is read after the value runs and written back once: `v[i] += f()` sees what f left in v[i].
        // A value that could assign the receiver's or the index's local leaves them as they were before it.
        const auto& ie = static_cast<const ast::IndexExpr&>(target);
        bool keep = e.value->kind != K::Lit && e.value->kind != K::Path;
        auto before_value = [&](const ast::Expr& x) {
            uint16_t r = operand(x);
            if (!keep || x.kind != K::Path) return r;
            uint16_t t = temp();
            f_.emit(Op::Move, t, r);
            return t;
        };
        uint16_t o = before_value(*ie.target);
        uint16_t i = before_value(*ie.index);
        uint16_t v = operand(*e.value);
        uint16_t t = temp();
        at(e.span);
        f_.emit(Op::IndexGet, t, o, i);
        f_.emit(Op::AssignOp, t, v, op);
        f_.emit(Op::IndexSet, o, i, t);
    } else {
        error(e.span, "Unsupported binary expression");
        return;
    }
    f_.emit(Op::LoadUnit, dst);
}

// Invariant: values land in consecutive slots in source order (a shorthand field copies its local); dst holds the object.
void FnCompiler::object_literal(const ast::ObjectExpr& e, uint16_t dst) {
    std::vector<std::string> keys;
    std::unordered_set<std::string_view> seen;  // a literal may have many thousand keys
    uint16_t first = temps(e.fields.size());
    for (size_t i = 0; i < e.fields.size(); ++i) {
        const auto& f = e.fields[i];
        if (!seen.insert(f.key).second) {
            error(f.key_span, "Duplicate key in literal object");
            return;
        }
        keys.emplace_back(f.key);
        auto slot = static_cast<uint16_t>(first + i);
        if (f.value) {
            expr(*f.value, slot);
        } else if (const Local* l = local(f.key)) {
            f_.emit(Op::Move, slot, l->reg);
        } else {
            error(f.key_span, fmt::format("No local variable `{}`", f.key));
            return;
        }
    }
    at(e.span);
    f_.emit(Op::Object, dst, first, 0, static_cast<int32_t>(c_.out->key_set(keys)));
}

// Invariant: values run in source order but land in the declaration's field order; each field is given exactly once.
void FnCompiler::struct_literal(const ast::StructExpr& e, uint16_t dst) {
    Resolved r = c_.resolve(scope_, self_type_, *e.path, src_);
    if (!r) return;
    if (r.kind != Resolved::Kind::Def || (r.def->kind != DefKind::Struct && r.def->kind != DefKind::Variant) ||
        r.def->body->kind != ast::StructBody::Kind::Named) {
        error(e.path->span, "Expected a struct or variant with named fields");
        return;
    }
    Def* d = r.def;
    std::string name = join_path(d->path);
    const auto& decl = d->body->fields;
    uint16_t first = temps(decl.size());
    std::vector<bool> given(decl.size());
    for (const auto& f : e.fields) {
        size_t i = 0;
        while (i < decl.size() && decl[i].name.name != f.key) ++i;
        if (i == decl.size()) {
            error(f.key_span, fmt::format("Field `{}` is not a field in `{}`", f.key, name));
            return;
        }
        if (given[i]) {
            error(f.key_span, "Duplicate key in literal object");
            return;
        }
        given[i] = true;
        auto slot = static_cast<uint16_t>(first + i);
        if (f.value) {
            expr(*f.value, slot);
        } else if (const Local* l = local(f.key)) {
            f_.emit(Op::Move, slot, l->reg);
        } else {
            error(f.key_span, fmt::format("No local variable `{}`", f.key));
            return;
        }
    }
    for (size_t i = 0; i < decl.size(); ++i) {
        if (!given[i]) {
            error(e.span, fmt::format("Missing field `{}` in declaration of `{}`", decl[i].name.name, name));
            return;
        }
    }
    at(e.span);
    f_.emit(Op::Struct, dst, first, 0, static_cast<int32_t>(c_.type_index(d)));
}

// Invariant: the start then the end go into two fresh slots (unit where left out); dst holds the range.
void FnCompiler::range(const ast::RangeExpr& e, uint16_t dst) {
    RangeKind kind = e.from ? (e.to ? (e.inclusive ? RangeKind::Inclusive : RangeKind::HalfOpen) : RangeKind::From)
                            : (e.to ? (e.inclusive ? RangeKind::ToInclusive : RangeKind::To) : RangeKind::Full);
    uint16_t a = temp();
    uint16_t b = temp();
    if (e.from) expr(*e.from, a);
    else f_.emit(Op::LoadUnit, a);
    if (e.to) expr(*e.to, b);
    else f_.emit(Op::LoadUnit, b);
    at(e.span);
    f_.emit(Op::Range, dst, a, b, static_cast<int32_t>(kind));
}

// Invariant: captures are copies of the enclosing locals the body names, taken now; inside, the parameters come first, then the captures.
void FnCompiler::closure(const ast::ClosureExpr& e, uint16_t dst) {
    if (e.is_async) {
        error(e.span, "Async closures are not supported");
        return;
    }
    NameScan scan;
    scan.expr(e.body);
    if (scan.yields) {
        error(e.span, "Yield is not supported in closures");
        return;
    }
    // Captures are copies of the enclosing locals the body names, taken now.
    std::vector<const Local*> captures;
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
        if (!scan.names.contains(it->name)) continue;
        bool shadowed = false;
        for (const Local* l : captures) shadowed = shadowed || l->name == it->name;
        if (!shadowed) captures.push_back(&*it);
    }
    auto arity = static_cast<uint32_t>(e.params.size());
    std::vector<std::string> path = path_;
    path.push_back(fmt::format("$closure{}", closures_++));
    FunctionBuilder fb = c_.out->closure(path, arity, static_cast<uint32_t>(captures.size()));
    fb.at(src_, e.span.start, e.span.end);
    {
        FnCompiler inner(c_, fb, scope_, src_, self_type_, path, static_cast<uint16_t>(arity + captures.size()), false);
        for (size_t j = 0; j < captures.size(); ++j) inner.bind(captures[j]->name, static_cast<uint16_t>(arity + j));
        inner.params(e.params);
        inner.body(*e.body);
        inner.finish();
    }
    uint32_t index = fb.finish();
    uint16_t first = temps(captures.size());
    for (size_t j = 0; j < captures.size(); ++j) f_.emit(Op::Move, static_cast<uint16_t>(first + j), captures[j]->reg);
    at(e.span);
    f_.emit(Op::Closure, dst, first, static_cast<uint16_t>(captures.size()), static_cast<int32_t>(index));
}

}  // namespace rune::compiler
