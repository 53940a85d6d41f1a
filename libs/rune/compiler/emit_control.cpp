// Control flow: if, loops with labels and values, break/continue, match and let.
#include <fmt/format.h>

#include "rune/compiler/function.h"

namespace rune::compiler {

using K = ast::ExprKind;

// Invariant: falls through only when cond is exactly true, else jumps to target; the right side of && / || runs only when needed and every temporary is freed.
void FnCompiler::jump_unless(const ast::Expr& cond, Label target) {
    const ast::Expr* e = &cond;
    while (e->kind == K::Group) e = static_cast<const ast::GroupExpr*>(e)->inner;
    Mark m = mark();
    if (e->kind == K::Binary) {
        const auto& b = static_cast<const ast::BinaryExpr&>(*e);
        // `x <= 2` stays a Le, which the fusing pass joins to its literal and its jump.
        if (b.op == ast::BinaryOp::Lt || (b.op == ast::BinaryOp::Le && !small_int(*b.rhs))) {
            uint16_t x = operand(*b.lhs);
            uint16_t y = operand(*b.rhs);
            // `n < 2`: an integer loaded into a temporary of this test (never read after it)
            // tests and jumps itself.
            if (y >= m.next) f_.fuse_last(Op::LoadInt, y, Op::JumpIfNotLtImm);
            at(b.span);
            f_.emit_jump(b.op == ast::BinaryOp::Lt ? Op::JumpIfNotLt : Op::JumpIfNotLe, target, x, y);
            reset(m);
            return;
        }
        if (b.op == ast::BinaryOp::And) {
            // Taken when the left side is anything but false and the right side is true.
            uint16_t x = operand(*b.lhs);
            at(b.op_span);
            f_.emit_jump(Op::JumpIfFalse, target, x);
            reset(m);
            jump_unless(*b.rhs, target);
            return;
        }
        if (b.op == ast::BinaryOp::Or) {
            Label taken = f_.label();
            uint16_t x = operand(*b.lhs);
            at(b.op_span);
            f_.emit_jump(Op::JumpIfTrue, taken, x);
            reset(m);
            jump_unless(*b.rhs, target);
            f_.bind(taken);
            return;
        }
    }
    uint16_t t = operand(*e);
    at(e->span);
    f_.emit_jump(Op::JumpIfNotTrue, target, t);
    reset(m);
}

// Invariant: exactly one branch writes dst (unit without an else); the condition's bindings and temporaries end with the then-block.
// An `else if` chain is emitted in a loop, so a long chain costs no native recursion.
void FnCompiler::if_expr(const ast::IfExpr& first, uint16_t dst) {
    Label end = f_.label();
    for (const ast::IfExpr* e = &first;;) {
        Label otherwise = f_.label();
        Mark m = mark();
        if (e->condition.pattern) {
            uint16_t v = operand(*e->condition.expr);
            pattern(*e->condition.pattern, v, otherwise);
        } else {
            jump_unless(*e->condition.expr, otherwise);
        }
        block(*e->then_block, dst);
        reset(m);
        f_.emit_jump(Op::Jump, end);
        f_.bind(otherwise);
        if (e->else_branch && e->else_branch->kind == K::If) {
            e = static_cast<const ast::IfExpr*>(e->else_branch);
            at(e->span);
            continue;
        }
        if (e->else_branch) expr(*e->else_branch, dst);
        else f_.emit(Op::LoadUnit, dst);
        break;
    }
    f_.bind(end);
}

// Invariant: dst holds unit when the condition fails, or the value of a break (which jumps past that store); the loop context is pushed for the body only.
void FnCompiler::while_expr(const ast::WhileExpr& e, uint16_t dst) {
    Label top = f_.label();
    Label exit = f_.label();
    f_.bind(top);
    Label ended = f_.label();
    // `break value` jumps past the unit that the failing condition stores.
    LoopCtx ctx{e.label ? std::optional(e.label->name) : std::nullopt, exit, top, dst, false, false, std::nullopt};
    ctx.takes_value = true;
    ctx.scope = mark();
    loops_.push_back(ctx);
    Mark m = mark();
    if (e.condition.pattern) {
        uint16_t v = operand(*e.condition.expr);
        pattern(*e.condition.pattern, v, ended);
    } else {
        jump_unless(*e.condition.expr, ended);
    }
    block(*e.body, temp());
    reset(m);
    f_.emit_jump(Op::Jump, top);
    f_.bind(ended);
    loops_.pop_back();
    at(e.span);
    f_.emit(Op::LoadUnit, dst);
    f_.bind(exit);
}

// Invariant: only a break leaves the loop and writes dst; each pass's body value goes to a scratch slot that is freed.
void FnCompiler::loop_expr(const ast::LoopExpr& e, uint16_t dst) {
    Label top = f_.label();
    Label exit = f_.label();
    f_.bind(top);
    LoopCtx ctx{e.label ? std::optional(e.label->name) : std::nullopt, exit, top, dst, false, false, std::nullopt};
    ctx.takes_value = true;
    ctx.scope = mark();
    loops_.push_back(ctx);
    Mark m = mark();
    block(*e.body, temp());
    reset(m);
    f_.emit_jump(Op::Jump, top);
    f_.bind(exit);
    loops_.pop_back();
}

// `for x in a..b` counts in a slot instead of running a range iterator.
// Invariant: false with nothing emitted when the loop is not `for x in a..b`; else both ends are evaluated once, x is a fresh copy per pass, and dst holds unit.
bool FnCompiler::for_range(const ast::ForExpr& e, uint16_t dst) {
    const ast::Expr* it = e.iterable;
    while (it->kind == K::Group) it = static_cast<const ast::GroupExpr*>(it)->inner;
    if (it->kind != K::Range) return false;
    const auto& r = static_cast<const ast::RangeExpr&>(*it);
    if (!r.from || !r.to || r.inclusive) return false;
    auto name = binding(*e.binding);
    bool wildcard = e.binding->kind == ast::PatternKind::Wildcard;
    if (!name && !wildcard) return false;
    Mark m = mark();
    uint16_t cur = temp();
    uint16_t end = temp();
    expr(*r.from, cur);
    expr(*r.to, end);
    Label top = f_.label();
    Label next = f_.label();
    Label exit = f_.label();
    f_.bind(top);
    at(e.iterable->span);
    f_.emit_jump(Op::JumpIfNotLt, exit, cur, end);
    loops_.push_back(LoopCtx{e.label ? std::optional(e.label->name) : std::nullopt, exit, next, dst, false, false, std::nullopt});
    Mark body = mark();
    loops_.back().scope = body;
    if (name) {
        uint16_t x = temp();
        f_.emit(Op::Move, x, cur);
        bind(*name, x);
    }
    block(*e.body, temp());
    reset(body);
    loops_.pop_back();
    f_.bind(next);
    at(e.iterable->span);
    f_.emit(Op::AddImmJump, cur, cur, 0, 1);
    f_.emit_jump(Op::Jump, top);
    f_.bind(exit);
    reset(m);
    at(e.span);
    f_.emit(Op::LoadUnit, dst);
    return true;
}

// Invariant: the iterator keeps its own slot for the whole loop, and every break or continue that leaves the loop sets it to unit; dst holds unit after the loop.
void FnCompiler::for_expr(const ast::ForExpr& e, uint16_t dst) {
    if (for_range(e, dst)) return;
    Mark m = mark();
    uint16_t iter = temp();
    uint16_t src = operand(*e.iterable);
    at(e.iterable->span);
    // An iterator made for the loop (`m.iter()`) is taken from its temporary, whose copy would
    // otherwise hold the iterator's borrow of its collection after the loop.
    f_.emit(Op::IterInit, iter, src, src >= m.next ? 1 : 0);
    Label top = f_.label();
    Label exit = f_.label();
    f_.bind(top);
    LoopCtx ctx{e.label ? std::optional(e.label->name) : std::nullopt, exit, top, dst, false, false, std::nullopt};
    ctx.iter = iter;
    ctx.scope = mark();
    loops_.push_back(ctx);
    Mark body = mark();
    uint16_t item = temp();
    at(e.binding->span);
    f_.emit_jump(Op::IterNext, exit, item, iter);
    if (auto name = binding(*e.binding)) bind(*name, item);
    else bind_pattern(*e.binding, item);
    block(*e.body, temp());
    reset(body);
    loops_.pop_back();
    f_.emit_jump(Op::Jump, top);
    f_.bind(exit);
    reset(m);
    at(e.span);
    f_.emit(Op::LoadUnit, dst);
}

// Invariant: dst holds the block's value or the value of a break to its label; the label takes break, never continue.
void FnCompiler::labeled_block(const ast::BlockExpr& e, uint16_t dst) {
    Label exit = f_.label();
    LoopCtx ctx{e.label->name, exit, exit, dst, false, false, std::nullopt};
    ctx.is_block = true;
    ctx.takes_value = true;
    ctx.scope = mark();
    loops_.push_back(ctx);
    block(*e.block, dst);
    loops_.pop_back();
    f_.bind(exit);
}

// Invariant: writes the target's dst (unit when the target takes a value and none is given), lets go of every iterator being left, then jumps.
void FnCompiler::break_expr(const ast::BreakExpr& e) {
    size_t i = loops_.size();
    if (e.label) {
        while (i > 0 && loops_[i - 1].label != e.label->name) --i;
        if (i == 0) {
            error(e.label->span, fmt::format("Missing label '{}", e.label->name));
            return;
        }
    } else {
        while (i > 0 && loops_[i - 1].is_block) --i;
        if (i == 0) {
            error(e.span, "Break outside of loop");
            return;
        }
    }
    LoopCtx& target = loops_[i - 1];
    if (e.value) {
        if (!target.takes_value) {
            error(e.span, "Can only break with a value inside `loop` or breakable block");
            return;
        }
        expr(*e.value, target.dst);
    } else if (target.takes_value) {
        f_.emit(Op::LoadUnit, target.dst);
    }
    at(e.span);
    // Iterators hold a borrow of their collection: let go of every one being left.
    for (size_t j = loops_.size(); j >= i; --j)
        if (loops_[j - 1].iter) f_.emit(Op::LoadUnit, *loops_[j - 1].iter);
    jump_leaving(target, target.brk);
}

// Invariant: lets go of the iterators of the loops inside the target, keeps the target's own, then jumps to its next pass.
void FnCompiler::continue_expr(const ast::ContinueExpr& e) {
    size_t i = loops_.size();
    if (e.label) {
        while (i > 0 && loops_[i - 1].label != e.label->name) --i;
        if (i == 0) {
            error(e.label->span, fmt::format("Missing label '{}", e.label->name));
            return;
        }
        if (loops_[i - 1].is_block) {
            error(e.span, "Labeled blocks cannot be `continue`'d");
            return;
        }
    } else {
        while (i > 0 && loops_[i - 1].is_block) --i;
        if (i == 0) {
            error(e.span, "Continue outside of loop");
            return;
        }
    }
    at(e.span);
    for (size_t j = loops_.size(); j > i; --j)
        if (loops_[j - 1].iter) f_.emit(Op::LoadUnit, *loops_[j - 1].iter);
    jump_leaving(loops_[i - 1], loops_[i - 1].cont);
}

// Invariant: the locals bound inside the loop or block being left let go of their values as
// control leaves them, as at the end of the body they are in; their slots are dead at either of
// the target's labels, since each is written before it is read there. The temporaries above
// them are left to be written again, as before: a wider range cost every jump its walk.
void FnCompiler::jump_leaving(const LoopCtx& target, Label to) {
    uint32_t end = target.scope.next;
    for (size_t i = target.scope.locals; i < locals_.size(); ++i)
        if (locals_[i].reg >= target.scope.next) end = std::max<uint32_t>(end, locals_[i].reg + 1u);
    if (end > target.scope.next && target.dst < target.scope.next)
        f_.emit_jump(Op::JumpClear, to, 0, static_cast<uint16_t>(target.scope.next),
                     static_cast<uint16_t>(end - target.scope.next));
    else
        f_.emit_jump(Op::Jump, to);
}

// Invariant: the subject is evaluated once; an arm's bindings live for its guard and body only; dst holds the first matching arm's value, or unit when none matches.
// Arms that test variants of one script enum start with a jump table: a value of a variant
// goes straight to the first arm that could match it, and on from there in order as before
// (a guard or nested pattern that fails falls through to the next arm).
void FnCompiler::match_expr(const ast::MatchExpr& e, uint16_t dst) {
    Mark m = mark();
    uint16_t subject = operand(*e.subject);
    Label end = f_.label();
    std::vector<Label> starts;
    for (size_t i = 0; i <= e.arms.size(); ++i) starts.push_back(f_.label());  // the last: no arm matched
    at(e.span);
    variant_switch(e, subject, starts);
    for (size_t i = 0; i < e.arms.size(); ++i) {
        const ast::MatchArm& arm = e.arms[i];
        f_.bind(starts[i]);
        Label next = starts[i + 1];
        Mark arm_mark = mark();
        at(arm.pattern->span);
        pattern(*arm.pattern, subject, next);
        if (arm.guard) jump_unless(*arm.guard, next);
        expr(*arm.body, dst);
        f_.emit_jump(Op::Jump, end);
        reset(arm_mark);
    }
    f_.bind(starts.back());
    // No arm matched: a match is not checked for exhaustiveness and gives unit.
    at(e.span);
    f_.emit(Op::LoadUnit, dst);
    f_.bind(end);
    reset(m);
}

// Invariant: emits the table only when at least two arms test variants of one enum and every
// other arm matches anything; emits nothing otherwise.
void FnCompiler::variant_switch(const ast::MatchExpr& e, uint16_t subject, const std::vector<Label>& starts) {
    const Def* owner = nullptr;
    std::vector<const Def*> tested(e.arms.size());
    size_t variant_arms = 0;
    for (size_t i = 0; i < e.arms.size(); ++i) {
        bool catch_all = false;
        tested[i] = variant_tested(*e.arms[i].pattern, catch_all);
        if (catch_all) continue;
        if (!tested[i] || (owner && tested[i]->owner != owner)) return;
        owner = tested[i]->owner;
        ++variant_arms;
    }
    if (variant_arms < 2) return;
    std::vector<Hash> variants;
    std::vector<Label> targets;
    for (const Def* v : owner->variants) {
        size_t first = 0;
        while (first < e.arms.size() && tested[first] && tested[first] != v) ++first;
        variants.push_back(path_hash(v->path));
        targets.push_back(starts[first]);
    }
    f_.emit_variant_switch(subject, variants, targets, starts[0]);
}

// Invariant: the new name is visible only after its initializer ran (`let x = x + 1` reads the old x); a pattern that does not match panics.
void FnCompiler::let(const ast::LetStmt& s) {
    at(s.span);
    if (auto name = binding(*s.pattern)) {
        uint16_t r = temp();
        expr(*s.init, r);
        bind(*name, r);
        return;
    }
    if (s.pattern->kind == ast::PatternKind::Wildcard) {
        effect(*s.init);
        return;
    }
    uint16_t v = temp();
    expr(*s.init, v);
    bind_pattern(*s.pattern, v);
}

}  // namespace rune::compiler
