/*
 * Manages the slots and local names of one function while its bytecode is emitted, and separately
 * collects the names an expression mentions. Slots are handed out like a stack: next_ is the next
 * free one, reset drops it back to a mark, and high_ keeps the peak. params binds the arguments, a
 * body overload emits the code and its Return, and finish must come last because it claims slots
 * up to the final high_. NameScan emits nothing; it recurses through the syntax tree and leaves
 * its results in names and yields.
 */
#include "rune/compiler/function.h"

#include <algorithm>

namespace rune::compiler {

FnCompiler::FnCompiler(Compiler& c, FunctionBuilder& f, Scope* scope, SourceId src, Def* self_type,
                       std::vector<std::string> path, uint16_t first_free, bool generator)
    : c_(c),
      f_(f),
      scope_(scope),
      src_(src),
      self_type_(self_type),
      path_(std::move(path)),
      generator_(generator),
      next_(first_free),
      high_(first_free) {}

uint16_t FnCompiler::temp() { return temps(1); }

// Hands out n consecutive slots and returns the first: with next_ at 5, temps(3) returns 5 and
// moves next_ to 8. next_ may reach 65535 but not pass it, so the highest usable slot is 65534. On
// overflow, numbering restarts at 0 while high_ keeps its earlier peak.
uint16_t FnCompiler::temps(size_t n) {
    uint32_t first = next_;
    next_ += static_cast<uint32_t>(n);
    if (next_ > UINT16_MAX) {
        // Reported once; the slots are clamped so emission stays in range.
        c_.error(src_, {}, "Function is too large, at most 65535 slots are supported");
        next_ = first = 0;
    }
    high_ = std::max(high_, next_);
    return static_cast<uint16_t>(first);
}

// Frees the slots and forgets the locals taken since the mark; high_ stays, so finish still claims
// the peak. Marks must be released innermost first: resizing to a larger count would append empty
// locals, not bring dropped ones back.
void FnCompiler::reset(Mark m) {
    next_ = m.next;
    locals_.resize(m.locals);
}

// Searches from the newest binding back, so a later `let x` shadows an earlier one. Returns null
// for an unknown name. The pointer leads into locals_, where a reset may destroy the entry.
const FnCompiler::Local* FnCompiler::local(std::string_view name) const {
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Takes one temporary for the message and does not give it back; a caller that wants the slot
// again must restore next_ itself.
void FnCompiler::panic_text(std::string_view text) {
    uint16_t t = temp();
    f_.emit(Op::LoadStr, t, 0, 0, static_cast<int32_t>(c_.out->string(text)));
    f_.emit(Op::Panic, t);
}

// Argument i is already in slot i, so `self` and plain names are bound to that slot without a
// copy. Any other pattern goes to bind_pattern, which takes the value apart into fresh slots and
// panics at run time on a mismatch.
void FnCompiler::params(std::span<ast::Pattern* const> params) {
    for (size_t i = 0; i < params.size(); ++i) {
        const ast::Pattern& p = *params[i];
        if (p.kind == ast::PatternKind::Path) {
            const ast::Path& path = *static_cast<const ast::PathPattern&>(p).path;
            if (path.segments.size() == 1 && path.segments[0].kind == ast::PathSegment::Kind::SelfValue) {
                bind("self", static_cast<uint16_t>(i));
                continue;
            }
        }
        at(p.span);
        if (auto name = binding(p)) bind(*name, static_cast<uint16_t>(i));
        else bind_pattern(p, static_cast<uint16_t>(i));
    }
}

void FnCompiler::body(const ast::Block& b) {
    // The result slot is taken before the body is emitted, so it lies below the body's own
    // temporaries and survives their release.
    uint16_t r = temp();
    block(b, r);
    // Places the Return at the block's last byte: a span ending at 40 gives 39 to 40. The test
    // keeps an end of 0 from going below zero.
    at({b.span.end > 0 ? b.span.end - 1 : 0, b.span.end});
    f_.emit(Op::Return, r);
}

void FnCompiler::body(const ast::Expr& e) {
    uint16_t r = temp();
    expr(e, r);
    f_.emit(Op::Return, r);
}

void FnCompiler::finish() {
    // The builder counted only the argument and capture slots; claim the rest.
    uint32_t claimed = static_cast<uint32_t>(f_.regs(0));
    // regs(0) claims nothing and only reads the count so far: with 3 counted and high_ at 10, 7
    // more are claimed.
    if (high_ > claimed) f_.regs(static_cast<uint16_t>(high_ - claimed));
}

// --- NameScan: a walk over every expression kind, collecting single-name paths.

void NameScan::format_names(std::string_view text) {
    // Takes the run of letters, digits and underscores after each `{`, so `{x:?}` gives `x`. This
    // is looser than parsing the format: `{0}` gives `0`, and the escaped `{{x}}` still gives `x`
    // from its second brace.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') continue;
        size_t j = i + 1;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        if (j > i + 1) names.insert(text.substr(i + 1, j - i - 1));
    }
}

// Looks at `let` initialisers and expression statements only. No scoping is applied: `let a = b;
// a` collects both `b` and `a`, so names can include the body's own locals.
void NameScan::block(const ast::Block* b) {
    if (!b) return;
    for (const ast::Stmt* s : b->stmts) {
        if (s->kind == ast::StmtKind::Let) expr(static_cast<const ast::LetStmt*>(s)->init);
        else if (s->kind == ast::StmtKind::Expr) expr(static_cast<const ast::ExprStmt*>(s)->expr);
    }
}

void NameScan::expr(const ast::Expr* e) {
    // A null expression is accepted, so callers pass optional children such as a guard or a return
    // value unchecked. At the depth limit the walk stops silently and adds no names from below.
    if (!e || depth >= kMaxExprDepth) return;
    ++depth;
    // Restores depth on every way out of the function, so siblings start from the same level.
    struct Leave {
        uint32_t& depth;
        ~Leave() { --depth; }
    } leave{depth};
    using K = ast::ExprKind;
    auto each = [&](std::span<ast::Expr* const> list) {
        for (const ast::Expr* x : list) expr(x);
    };
    switch (e->kind) {
        case K::Lit: break;
        case K::Path:
            if (const auto* id = static_cast<const ast::PathExpr*>(e)->path->as_ident()) names.insert(id->name);
            else if (static_cast<const ast::PathExpr*>(e)->path->segments.size() == 1) names.insert("self");
            break;
        case K::Tuple: each(static_cast<const ast::TupleExpr*>(e)->items); break;
        case K::Vec: each(static_cast<const ast::VecExpr*>(e)->items); break;
        case K::Object:
            // A field without a value is shorthand that reads the variable named by its key, so
            // the key counts as a mention.
            for (const auto& f : static_cast<const ast::ObjectExpr*>(e)->fields) {
                if (f.value) expr(f.value);
                else names.insert(f.key);
            }
            break;
        case K::Struct:
            for (const auto& f : static_cast<const ast::StructExpr*>(e)->fields) {
                if (f.value) expr(f.value);
                else names.insert(f.key);
            }
            break;
        case K::Group: expr(static_cast<const ast::GroupExpr*>(e)->inner); break;
        case K::Block: block(static_cast<const ast::BlockExpr*>(e)->block); break;
        case K::If: {
            // An `else if` chain in a loop, as the emitter walks it.
            const ast::Expr* x = e;
            // The chain costs one level of depth however many branches it has; recursing into each
            // else_branch would use up the limit.
            for (; x && x->kind == K::If; x = static_cast<const ast::IfExpr*>(x)->else_branch) {
                expr(static_cast<const ast::IfExpr*>(x)->condition.expr);
                block(static_cast<const ast::IfExpr*>(x)->then_block);
            }
            // x is now the final `else`, or null if there is none.
            expr(x);
            break;
        }
        case K::Match: {
            const auto* x = static_cast<const ast::MatchExpr*>(e);
            expr(x->subject);
            // Names bound by an arm's pattern are not collected here, only where the guard or body
            // mentions them.
            for (const auto& arm : x->arms) {
                expr(arm.guard);
                expr(arm.body);
            }
            break;
        }
        case K::While: {
            const auto* x = static_cast<const ast::WhileExpr*>(e);
            expr(x->condition.expr);
            block(x->body);
            break;
        }
        case K::Loop: block(static_cast<const ast::LoopExpr*>(e)->body); break;
        case K::For: {
            const auto* x = static_cast<const ast::ForExpr*>(e);
            expr(x->iterable);
            block(x->body);
            break;
        }
        case K::Break: expr(static_cast<const ast::BreakExpr*>(e)->value); break;
        case K::Continue: break;
        case K::Return: expr(static_cast<const ast::ReturnExpr*>(e)->value); break;
        case K::Yield:
            yields = true;
            expr(static_cast<const ast::YieldExpr*>(e)->value);
            break;
        case K::Await:
        case K::Try: expr(static_cast<const ast::PostfixExpr*>(e)->target); break;
        case K::Closure: {
            // A nested closure's captures come from here too, but its yields are its own.
            bool y = yields;
            expr(static_cast<const ast::ClosureExpr*>(e)->body);
            yields = y;
            break;
        }
        case K::Call: {
            const auto* x = static_cast<const ast::CallExpr*>(e);
            expr(x->callee);
            each(x->args);
            break;
        }
        case K::MethodCall: {
            const auto* x = static_cast<const ast::MethodCallExpr*>(e);
            expr(x->receiver);
            each(x->args);
            break;
        }
        // Only the target can mention a variable: `a.b.c` collects `a` and neither field name.
        case K::Field: expr(static_cast<const ast::FieldExpr*>(e)->target); break;
        case K::Index: {
            const auto* x = static_cast<const ast::IndexExpr*>(e);
            expr(x->target);
            expr(x->index);
            break;
        }
        case K::Unary: expr(static_cast<const ast::UnaryExpr*>(e)->operand); break;
        case K::Binary: {
            const auto* x = static_cast<const ast::BinaryExpr*>(e);
            expr(x->lhs);
            expr(x->rhs);
            break;
        }
        case K::Assign: {
            const auto* x = static_cast<const ast::AssignExpr*>(e);
            // The target counts as a mention too, so a variable that is assigned but not read is
            // still collected.
            expr(x->target);
            expr(x->value);
            break;
        }
        case K::Range: {
            const auto* x = static_cast<const ast::RangeExpr*>(e);
            expr(x->from);
            expr(x->to);
            break;
        }
        case K::Template:
            for (const auto& p : static_cast<const ast::TemplateExpr*>(e)->parts) expr(p.expr);
            break;
        case K::Macro: {
            const auto* x = static_cast<const ast::MacroExpr*>(e);
            each(x->args);
            // In `println!("{x}")` the name `x` appears only inside the string, so walking the
            // arguments alone would miss it.
            if (!x->args.empty() && x->args[0]->kind == K::Lit)
                format_names(static_cast<const ast::LitExpr*>(x->args[0])->lit.text);
            break;
        }
        case K::Select:
            for (const auto& arm : static_cast<const ast::SelectExpr*>(e)->arms) {
                expr(arm.future);
                expr(arm.body);
            }
            break;
    }
}

}  // namespace rune::compiler
