// The constant evaluator: a tree walk over the constant subset of expressions, with a step
// budget and a cap on the text it builds, so no input makes it run long or grow large.
#include "rune/compiler/const_eval.h"

#include <cmath>

#include <fmt/format.h>

#include "rune/value_format.h"
#include "base/text.h"

namespace rune::compiler {
namespace {

using K = ast::ExprKind;
using Result = std::optional<ConstValue>;

// One step is one call of eval, and the count runs over the evaluator's whole life, other
// constants included, because steps_ is not reset between expressions.
constexpr uint64_t kStepBudget = 1'000'000;
// In bytes, 1,048,576. Joined strings, finished templates and reused string constants all add to
// bytes_, and nothing is given back when a text is dropped.
constexpr size_t kTextBudget = 1 << 20;

bool is_true(const ConstValue& v) {
    const bool* b = std::get_if<bool>(&v.v);
    return b && *b;
}

// Not the opposite of is_true: for a number, a string or unit both return false, and `&&`, `||`
// and `if` depend on that difference.
bool is_false(const ConstValue& v) {
    const bool* b = std::get_if<bool>(&v.v);
    return b && !*b;
}

// Display of a constant, as a template shows it; nullopt for unit.
std::optional<std::string> display(const ConstValue& v) {
    struct Visit {
        // Unit has no text, so a template with a unit part does not fold at all.
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(bool b) const { return std::string(b ? "true" : "false"); }
        std::optional<std::string> operator()(int64_t i) const { return fmt::format("{}", i); }
        std::optional<std::string> operator()(uint64_t u) const { return fmt::format("{}", u); }
        std::optional<std::string> operator()(double f) const { return float_display(f); }
        std::optional<std::string> operator()(char32_t c) const {
            std::string s;
            base::append_utf8(s, c);
            return s;
        }
        std::optional<std::string> operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visit{}, v.v);
}

// The comparisons, alike for every number kind; anything else does not fold.
template <typename T>
Result compare(ast::BinaryOp op, T a, T b) {
    using B = ast::BinaryOp;
    switch (op) {
        case B::Eq: return ConstValue{a == b};
        case B::Ne: return ConstValue{a != b};
        case B::Lt: return ConstValue{a < b};
        case B::Le: return ConstValue{a <= b};
        case B::Gt: return ConstValue{a > b};
        case B::Ge: return ConstValue{a >= b};
        default: return std::nullopt;
    }
}

// Runs in the operands' own 64-bit type, so overflow is judged there: 3 - 5 folds to -2 as int64_t
// but not as uint64_t. Operators without a case here go on to compare.
template <typename T>
Result arith(ast::BinaryOp op, T a, T b) {
    using B = ast::BinaryOp;
    T r{};
    switch (op) {
        case B::Add: if (__builtin_add_overflow(a, b, &r)) return std::nullopt; break;
        case B::Sub: if (__builtin_sub_overflow(a, b, &r)) return std::nullopt; break;
        case B::Mul: if (__builtin_mul_overflow(a, b, &r)) return std::nullopt; break;
        case B::Div:
        case B::Rem:
            if (b == 0) return std::nullopt;
            // The quotient would be 2^63, one more than int64_t holds, and C++ leaves both `/` and
            // `%` undefined for this pair. Unsigned types have no such case, so the test is
            // compiled for signed ones alone.
            if constexpr (std::is_signed_v<T>)
                if (a == INT64_MIN && b == -1) return std::nullopt;
            r = op == B::Div ? a / b : a % b;
            break;
        default: return compare(op, a, b);
    }
    return ConstValue{r};
}

// Unlike the integer version this does not refuse a zero divisor: 1.0 / 0.0 folds to infinity.
// fmod keeps the sign of the left side, so -7.5 % 2.0 gives -1.5.
Result float_arith(ast::BinaryOp op, double a, double b) {
    using B = ast::BinaryOp;
    switch (op) {
        case B::Add: return ConstValue{a + b};
        case B::Sub: return ConstValue{a - b};
        case B::Mul: return ConstValue{a * b};
        case B::Div: return ConstValue{a / b};
        case B::Rem: return ConstValue{std::fmod(a, b)};
        default: return compare(op, a, b);
    }
}

}  // namespace

bool ConstEvaluator::step() { return ++steps_ <= kStepBudget; }

Result ConstEvaluator::eval(const ast::Expr& e) {
    // The order matters: a spent step budget returns before the shared depth counter is touched,
    // and leave_expr below pairs with a successful enter_expr. A new return between the two would
    // leave the compiler's depth too high.
    if (!step() || !c_.enter_expr(src_, e.span)) return std::nullopt;
    Result folded = eval_at(e);
    c_.leave_expr();
    return folded;
}

Result ConstEvaluator::eval_at(const ast::Expr& e) {
    switch (e.kind) {
        case K::Lit: return literal(static_cast<const ast::LitExpr&>(e).lit, false);
        case K::Group: return eval(*static_cast<const ast::GroupExpr&>(e).inner);
        case K::Path: return path(*static_cast<const ast::PathExpr&>(e).path);
        case K::Tuple:
            // `()` is the unit value, which a default ConstValue holds as monostate; tuples with
            // items have no constant form.
            if (static_cast<const ast::TupleExpr&>(e).items.empty()) return ConstValue{};
            return std::nullopt;
        case K::Block: {
            const auto& b = static_cast<const ast::BlockExpr&>(e);
            if (b.is_async || b.label) return std::nullopt;
            return block(*b.block);
        }
        case K::If: {
            // An `else if` chain in a loop, so a long chain costs no recursion.
            const ast::Expr* x = &e;
            // Each link evaluates its condition through eval, which enters and leaves one level,
            // so the depth stays flat however long the chain is. A condition of 1 folds but is not
            // `true`, so the walk moves on to the else branch.
            while (x->kind == K::If) {
                const auto& i = static_cast<const ast::IfExpr&>(*x);
                if (i.condition.pattern) return std::nullopt;
                Result cond = eval(*i.condition.expr);
                if (!cond) return std::nullopt;
                // Only exactly `true` takes the branch, as at run time.
                if (is_true(*cond)) return block(*i.then_block);
                if (!i.else_branch) return ConstValue{};
                x = i.else_branch;
            }
            return eval(*x);
        }
        case K::Binary: return binary(static_cast<const ast::BinaryExpr&>(e));
        case K::Unary: return unary(static_cast<const ast::UnaryExpr&>(e));
        case K::Template: return template_expr(static_cast<const ast::TemplateExpr&>(e));
        default: return std::nullopt;
    }
}

// `negate` is set by unary for a minus written directly before a literal. The sign has to be known
// here because the smallest int64_t has a magnitude that does not fit as a positive one.
Result ConstEvaluator::literal(const ast::Literal& lit, bool negate) {
    using L = ast::Literal::Kind;
    using S = ast::NumberSuffix;
    switch (lit.kind) {
        case L::Bool: return negate ? std::nullopt : Result(ConstValue{lit.boolean});
        case L::Char: return negate ? std::nullopt : Result(ConstValue{lit.character});
        case L::Byte: return negate ? std::nullopt : Result(ConstValue{lit.integer});
        case L::String: return negate ? std::nullopt : Result(ConstValue{std::string(lit.text)});
        case L::ByteString: return std::nullopt;
        case L::Float: return ConstValue{negate ? -lit.number : lit.number};
        case L::Integer: break;
    }
    // An integer written with a float suffix becomes a double before the sign is applied, so 3f64
    // is 3.0.
    if (lit.suffix == S::F64 || lit.suffix == S::F32) {
        auto f = static_cast<double>(lit.integer);
        return ConstValue{negate ? -f : f};
    }
    // Suffixed literals outside their width are the compiler's error where the code runs.
    bool is_unsigned = lit.suffix == S::U8 || lit.suffix == S::U16 || lit.suffix == S::U32 || lit.suffix == S::U64;
    if (is_unsigned) {
        if (negate) return std::nullopt;
        return ConstValue{lit.integer};
    }
    if (negate) {
        // Magnitudes up to 2^63 are accepted. The subtraction wraps in unsigned arithmetic and the
        // cast brings it back: 5 becomes 2^64 - 5 and then -5, and 2^63 becomes INT64_MIN.
        if (lit.integer > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
        return ConstValue{static_cast<int64_t>(0 - lit.integer)};
    }
    if (lit.integer > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return ConstValue{static_cast<int64_t>(lit.integer)};
}

Result ConstEvaluator::path(const ast::Path& p) {
    if (const auto* id = p.as_ident()) {
        // Searched from the newest, so after `let a = 1; let a = 2;` the name `a` gives 2.
        for (auto it = locals_.rbegin(); it != locals_.rend(); ++it)
            if (it->name == id->name) return it->value;
        // A run-time local hides a constant of the same name, so folding must stop here instead of
        // resolving to that constant. Inside another constant the use site's locals are out of
        // sight and the test is skipped.
        if (!in_const_ && is_runtime_local && is_runtime_local(id->name)) return std::nullopt;
    }
    // Resolved without reporting, since a path that does not fold is no error in itself.
    Resolved r = c_.resolve(scope_, nullptr, p, src_, false);
    // The `evaluating` flag breaks cycles: with A = B + 1 and B = A, the second visit to A finds
    // it set and gives up, so neither constant folds.
    if (r.kind != Resolved::Kind::Def || r.def->kind != DefKind::Const || r.def->evaluating) return std::nullopt;
    if (depth_ >= kMaxConstDepth) return std::nullopt;
    Def* d = r.def;
    if (auto it = c_.folded.find(d); it != c_.folded.end()) {
        if (!it->second) return std::nullopt;
        // A cached string costs no steps but still counts as text, or constants that each double
        // the last could grow past the cap. The sum is compared with the cap at the next
        // concatenation or template.
        if (const auto* s = it->second->string()) bytes_ += s->size();
        return *it->second;
    }
    ++depth_;
    // Another constant evaluates in its own module, without the locals of this one.
    d->evaluating = true;
    // Scope, source, locals and in_const_ are swapped by hand and put back after the eval below,
    // whether it folds or not; a return added in between would leave the evaluator in the other
    // constant's module.
    Scope* saved_scope = scope_;
    SourceId saved_src = src_;
    std::vector<Local> saved_locals = std::move(locals_);
    bool saved_in_const = in_const_;
    locals_.clear();
    in_const_ = true;
    scope_ = d->module;
    src_ = d->source;
    Result v = eval(*d->constant->value);
    in_const_ = saved_in_const;
    locals_ = std::move(saved_locals);
    scope_ = saved_scope;
    src_ = saved_src;
    d->evaluating = false;
    --depth_;
    // A failure is stored as null, so later uses return at once instead of walking the expression
    // again.
    c_.folded[d] = v ? std::make_shared<const ConstValue>(*v) : nullptr;
    return v;
}

Result ConstEvaluator::block(const ast::Block& b) {
    size_t depth = locals_.size();
    // Unit is the result unless a tail expression replaces it; an empty `out` means the block does
    // not fold and ends the loop.
    Result out = ConstValue{};
    const ast::Expr* tail = b.tail();
    for (const ast::Stmt* s : b.stmts) {
        if (s->kind == ast::StmtKind::Item) {
            out.reset();
        } else if (s->kind == ast::StmtKind::Let) {
            const auto& let = static_cast<const ast::LetStmt&>(*s);
            const ast::Path* name = let.pattern->kind == ast::PatternKind::Path
                                        ? static_cast<const ast::PathPattern*>(let.pattern)->path
                                        : nullptr;
            // Only a plain name can be bound. The initializer is evaluated before the name is
            // pushed, so `let a = a + 1` reads the earlier `a`.
            Result v = name && name->as_ident() ? eval(*let.init) : std::nullopt;
            if (!v) out.reset();
            else locals_.push_back(Local{name->as_ident()->name, std::move(*v)});
        } else {
            const ast::Expr* e = static_cast<const ast::ExprStmt*>(s)->expr;
            // Statements before the tail must fold too, though their values are dropped; otherwise
            // code that has to run would vanish.
            Result v = eval(*e);
            if (!v) out.reset();
            else if (e == tail) out = std::move(v);
        }
        if (!out) break;
    }
    // Drops this block's `let` names on success and failure alike. The size can only shrink here,
    // so the filler Local is not used.
    locals_.resize(depth, Local{{}, {}});
    return out;
}

Result ConstEvaluator::binary(const ast::BinaryExpr& e) {
    using B = ast::BinaryOp;
    Result a = eval(*e.lhs);
    if (!a) return std::nullopt;
    // `&&` and `||` as at run time: the right side comes back unchecked.
    if (e.op == B::And) return is_false(*a) ? a : eval(*e.rhs);
    // `true || x` folds without looking at x, even if x is not constant. With any other left
    // value, such as 1, the result is whatever the right side gives.
    if (e.op == B::Or) return is_true(*a) ? ConstValue{true} : eval(*e.rhs);
    Result b = eval(*e.rhs);
    if (!b) return std::nullopt;
    if (const auto* x = a->string()) {
        const auto* y = b->string();
        if (!y) return std::nullopt;
        if (e.op == B::Add) {
            // Charged before the strings are joined, so a result over the budget is refused
            // without being built.
            bytes_ += x->size() + y->size();
            if (bytes_ > kTextBudget) return std::nullopt;
            return ConstValue{*x + *y};
        }
        if (e.op == B::Eq) return ConstValue{*x == *y};
        if (e.op == B::Ne) return ConstValue{*x != *y};
        return std::nullopt;
    }
    if (const auto* x = std::get_if<int64_t>(&a->v)) {
        // An i64 against a u64 converts the right side to the left's kind, as `==` does.
        if (const auto* y = std::get_if<int64_t>(&b->v)) return arith(e.op, *x, *y);
        // The left side sets the kind: -1 + 3u64 is 2 as int64_t, while 3u64 + -1 does not fold,
        // because a negative right side has no unsigned form.
        if (const auto* y = std::get_if<uint64_t>(&b->v); y && *y <= static_cast<uint64_t>(INT64_MAX))
            return arith(e.op, *x, static_cast<int64_t>(*y));
        return std::nullopt;
    }
    if (const auto* x = std::get_if<uint64_t>(&a->v)) {
        if (const auto* y = std::get_if<uint64_t>(&b->v)) return arith(e.op, *x, *y);
        if (const auto* y = std::get_if<int64_t>(&b->v); y && *y >= 0) return arith(e.op, *x, static_cast<uint64_t>(*y));
        return std::nullopt;
    }
    if (const auto* x = std::get_if<double>(&a->v)) {
        if (const auto* y = std::get_if<double>(&b->v)) return float_arith(e.op, *x, *y);
        return std::nullopt;
    }
    if (e.op == B::Eq || e.op == B::Ne) {
        bool same = a->v.index() == b->v.index() && a->v == b->v;
        // Unit, bool and char reach this point. Operands of different kinds do not fold, rather
        // than comparing as unequal.
        if (a->v.index() != b->v.index()) return std::nullopt;
        return ConstValue{e.op == B::Eq ? same : !same};
    }
    return std::nullopt;
}

Result ConstEvaluator::unary(const ast::UnaryExpr& e) {
    // Handled before evaluating the operand: 9223372036854775808 alone is too large for int64_t
    // and would fail, though its negation is valid.
    if (e.op == ast::UnaryOp::Neg && e.operand->kind == K::Lit)
        return literal(static_cast<const ast::LitExpr&>(*e.operand).lit, true);
    Result v = eval(*e.operand);
    if (!v) return std::nullopt;
    if (e.op == ast::UnaryOp::Not) {
        if (const bool* b = std::get_if<bool>(&v->v)) return ConstValue{!*b};
        // On integers `!` flips the bits, so !5 is -6.
        if (const int64_t* i = std::get_if<int64_t>(&v->v)) return ConstValue{~*i};
        if (const uint64_t* u = std::get_if<uint64_t>(&v->v)) return ConstValue{~*u};
        return std::nullopt;
    }
    if (e.op == ast::UnaryOp::Neg) {
        // INT64_MIN has no positive counterpart and falls through to "not constant", as does a
        // uint64_t.
        if (const int64_t* i = std::get_if<int64_t>(&v->v); i && *i != INT64_MIN) return ConstValue{-*i};
        if (const double* f = std::get_if<double>(&v->v)) return ConstValue{-*f};
    }
    return std::nullopt;
}

Result ConstEvaluator::template_expr(const ast::TemplateExpr& e) {
    std::string out;
    for (const ast::TemplatePart& part : e.parts) {
        if (!part.expr) {
            out += part.text;
        } else {
            Result v = eval(*part.expr);
            if (!v) return std::nullopt;
            auto text = display(*v);
            if (!text) return std::nullopt;
            out += *text;
        }
        // Checked after each part, so a long template stops early. `out` is added to bytes_ once,
        // at the end, while the parts' own concatenations and templates have already been charged
        // by their evaluation.
        if (bytes_ + out.size() > kTextBudget) return std::nullopt;
    }
    bytes_ += out.size();
    return ConstValue{std::move(out)};
}

}  // namespace rune::compiler
