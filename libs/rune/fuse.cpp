#include "rune/fuse.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "rune/hash.h"

namespace rune {
namespace {

Op fields_arith(Op arith) {
    switch (arith) {
        case Op::Add: return Op::AddFields;
        case Op::Sub: return Op::SubFields;
        case Op::Mul: return Op::MulFields;
        default: return arith;
    }
}

// The fused op for the sequence starting at `in`, or the instruction's own op.
Op fused(const Instruction* in, size_t left) {
    if (left >= 3 && in[0].op == Op::GetField && in[1].op == Op::GetField && fields_arith(in[2].op) != in[2].op) {
        // a = x.f; b = y.g; r = a op b, where the second read does not see the first's result.
        const Instruction &x = in[0], &y = in[1], &r = in[2];
        if (x.a != y.a && y.b != x.a && r.b == x.a && r.c == y.a) return fields_arith(r.op);
    }
    // A field whose only use is a receiver's call (`p.at < p.tokens.len()`) is left to head that.
    auto calls_on = [&](size_t i) {
        return left > i + 1 && in[i].op == Op::GetField && in[i + 1].op == Op::CallMethod && in[i + 1].b == in[i].a &&
               in[i + 1].c == 1;
    };
    if (left >= 2 && in[0].op == Op::GetField && in[1].op == Op::GetField && in[1].b != in[0].a && !calls_on(1))
        return Op::GetFields;  // a = x.f; b = y.g, as a struct pattern reads its fields
    if (left >= 3 && in[0].op == Op::Mul && in[1].op == Op::FieldAssignOp && in[2].op == Op::LoadUnit) {
        // t = x * y; o.f op= t; u = ()
        const Instruction &t = in[0], &o = in[1];
        if (o.b == t.a && o.a != t.a) {
            if (o.c == static_cast<uint16_t>(BinOp::Add)) return Op::FieldAddProduct;
            if (o.c == static_cast<uint16_t>(BinOp::Sub)) return Op::FieldSubProduct;
        }
    }
    if (left >= 3 && in[0].op == Op::LoadInt && in[1].op == Op::AssignOp && in[2].op == Op::LoadUnit) {
        // t = k; v += t; u = ()
        const Instruction &t = in[0], &v = in[1];
        if (v.b == t.a && v.a != t.a && v.c == static_cast<uint16_t>(BinOp::Add)) return Op::AddLocalImm;
    }
    if (left >= 2 && in[0].op == Op::LoadUnit && in[1].op == Op::Jump) return Op::ClearJump;
    if (left >= 2 && in[0].op == Op::LoadUnit && in[1].op == Op::JumpClear) return Op::ClearJumpClear;
    if (calls_on(0)) return Op::FieldCallMethod;  // p.tokens.len()
    if (left >= 2 && in[0].op == Op::GetField && in[1].op == Op::Mul && (in[1].b == in[0].a || in[1].c == in[0].a)) {
        // t = o.f; r = t * x, unless the product feeds a field update better fused on its own.
        if (left < 4 || fused(in + 1, left - 1) == Op::Mul) return Op::MulField;
    }
    if (left >= 2 && in[0].op == Op::Mul && (in[1].op == Op::Add || in[1].op == Op::Div) &&
        (in[1].b == in[0].a || in[1].c == in[0].a))
        return in[1].op == Op::Add ? Op::MulAdd : Op::MulDiv;  // t = x * y; r = t + z
    if (left >= 2 && in[0].op == Op::Move && in[1].op == Op::CallMethod && in[1].b == in[0].a && in[1].c == 1)
        return Op::MoveCallMethod;  // x.sqrt() or p.step() on a local
    if (left >= 3 && in[0].op == Op::Move && in[1].op == Op::Move && in[2].op == Op::CallValue && in[2].c == 1 &&
        in[2].b == in[0].a && in[1].a == in[0].a + 1)
        return Op::MoveCallValue;  // f(x) of a local f
    if (left >= 2 && in[0].op == Op::LoadInt && in[1].c == in[0].a && in[1].b != in[0].a) {
        // t = k; r = x op t
        switch (in[1].op) {
            case Op::Lt:
            case Op::Le:
            case Op::Gt:
            case Op::Ge: {
                // with the jump on the result, when one follows
                const bool tests = left >= 3 && in[2].a == in[1].a &&
                                   (in[2].op == Op::JumpIfTrue || in[2].op == Op::JumpIfFalse || in[2].op == Op::JumpIfNotTrue);
                return tests ? Op::CompareImmJump : Op::CompareImm;
            }
            default: break;
        }
    }
    if (left >= 3 && in[0].op == Op::LoadUnit && in[1].op == Op::LoadUnit && in[2].op == Op::Return && in[2].a == in[1].a)
        return Op::ClearReturn;  // u = (); r = (); return r
    if (left >= 2 && in[0].op == Op::LoadInt && in[1].op == Op::Rem && in[1].c == in[0].a && in[1].b != in[0].a &&
        in[0].d != 0 && in[0].d != -1)
        return Op::RemByImm;  // t = k; r = x % t, which can fail only when x is no integer
    if (left >= 3 && in[0].op == Op::LoadInt && in[1].op == Op::Eq && in[2].op == Op::JumpIfNotTrue &&
        in[2].a == in[1].a && (in[1].b == in[0].a) != (in[1].c == in[0].a))
        return Op::EqImmBranch;  // t = k; b = x == t; unless b jump
    if (left >= 3 && in[0].op == Op::LoadInt && in[1].op == Op::FieldAssignOp && in[2].op == Op::LoadUnit &&
        in[1].b == in[0].a && in[1].a != in[0].a)
        return Op::FieldAssignImm;  // t = k; o.f op= t; u = ()
    // Before a block's closing `LoadUnit r; Return r` the statement's LoadUnit is left to
    // ClearReturn, which then takes both clears and the return in one dispatch.
    auto ends_block = [&](size_t clear) {
        return left >= clear + 3 && in[clear + 1].op == Op::LoadUnit && in[clear + 2].op == Op::Return &&
               in[clear + 2].a == in[clear + 1].a;
    };
    if (left >= 2 && in[0].op == Op::FieldAssignOp && in[1].op == Op::LoadUnit && !ends_block(1))
        return Op::FieldAssignClear;
    if (left >= 4 && in[0].op == Op::IndexGet && in[1].op == Op::AssignOp && in[2].op == Op::IndexSet &&
        in[3].op == Op::LoadUnit && !ends_block(3)) {
        // v = o[i]; v op= x; o[i] = v; u = (), where v is none of o, i and x.
        const Instruction &get = in[0], &assign = in[1], &set = in[2];
        if (get.a != get.b && get.a != get.c && assign.a == get.a && assign.b != get.a && set.a == get.b &&
            set.b == get.c && set.c == get.a)
            return Op::IndexUpdate;
    }
    // t = v[i]; r = t.k, where the compiler marked t as read by nothing after.
    if (left >= 2 && in[0].op == Op::IndexGet && in[1].op == Op::GetIndex && (in[1].d & 1) && in[1].b == in[0].a)
        return Op::IndexItem;
    // u = (), then the step in the next slot without a dispatch. The step still runs as itself,
    // so this covers one slot and may stand before a step that something jumps to.
    if (left >= 2 && in[0].op == Op::LoadUnit && in[1].op == Op::AddImmJump) return Op::ClearStep;
    // The same after a loop body that let go of its locals.
    if (left >= 2 && in[0].op == Op::LoadUnitClear && in[1].op == Op::AddImmJump) return Op::ClearLocalsStep;
    if (left >= 2 && in[0].op == Op::LoadUnitClear && in[1].op == Op::Jump) return Op::ClearLocalsJump;
    // a = b; u = () (`i = j;`), unless ClearReturn takes the () with the block's end
    if (left >= 2 && in[0].op == Op::Move && in[1].op == Op::LoadUnit && !ends_block(1)) return Op::MoveClear;
    // t = k; r = x * t (or t * x)
    if (left >= 2 && in[0].op == Op::LoadInt && in[1].op == Op::Mul && (in[1].b == in[0].a) != (in[1].c == in[0].a))
        return Op::MulImm;
    return in[0].op;
}

// The multiplier that RemByImm takes the remainder by |k| with, for a dividend below 2^32 (a
// counter): m = floor(2^32 * (2^l - d) / d) + 1, l = ceil(log2 d), from "Division by Invariant
// Integers using Multiplication" (Granlund, Montgomery). It is below 2^32, and 0 only for |k| = 1,
// which then divides.
uint32_t remainder_multiplier(int32_t k) {
    const uint64_t d = k < 0 ? -static_cast<int64_t>(k) : k;
    if (d < 2) return 0;
    const int l = 64 - __builtin_clzll(d - 1);
    return static_cast<uint32_t>((((uint64_t{1} << l) - d) << 32) / d + 1);
}

size_t length(Op op) {
    switch (op) {
        case Op::AddFields:
        case Op::SubFields:
        case Op::MulFields:
        case Op::FieldAddProduct:
        case Op::FieldSubProduct:
        case Op::AddLocalImm:
        case Op::CompareImmJump:
        case Op::ClearReturn:
        case Op::EqImmBranch:
        case Op::FieldAssignImm:
        case Op::MoveCallValue: return 3;
        case Op::IndexUpdate: return 4;
        case Op::ClearJump:
        case Op::ClearLocalsJump:
        case Op::MulImm:
        case Op::MoveClear:
        case Op::ClearJumpClear:
        case Op::FieldCallMethod:
        case Op::IndexItem:
        case Op::GetFields:
        case Op::MulField:
        case Op::MulAdd:
        case Op::MulDiv:
        case Op::MoveCallMethod:
        case Op::CompareImm:
        case Op::RemByImm:
        case Op::FieldAssignClear: return 2;
        default: return 1;
    }
}

}  // namespace

void fuse(std::vector<Instruction>& code, const std::vector<MethodSite>& method_sites) {
    std::vector<bool> target(code.size() + 1, false);
    for (const Instruction& in : code)
        if (op_jumps(in.op) && in.d >= 0 && static_cast<size_t>(in.d) < target.size()) target[static_cast<size_t>(in.d)] = true;
    for (size_t i = 0; i < code.size();) {
        Op op = fused(&code[i], code.size() - i);
        size_t n = length(op);
        bool landed = false;
        for (size_t k = 1; k < n; ++k) landed = landed || target[i + k];
        if (op != code[i].op && !landed) {
            code[i].op = op;
            if (op == Op::RemByImm) {
                const uint32_t m = remainder_multiplier(code[i].d);
                code[i].b = static_cast<uint16_t>(m);
                code[i].c = static_cast<uint16_t>(m >> 16);
            }
            i += n;
        } else {
            ++i;
        }
    }
    // `v.push(x)` or `m.remove(k)` of two locals: Move m, v; Move m + 1, x; CallMethod a, m, 2 at a
    // site named after a method whose work is about the receiver's count in and out: a push, and
    // a map's or a set's lookup or removal. The argument may also be a local with a literal
    // added (`m.remove(k - 1000)`: AddImm m + 1, x, d), an op of its own so that a push of a
    // local does not test for it.
    static const Hash names[] = {hash_ident("push"), hash_ident("get"), hash_ident("contains_key"),
                                 hash_ident("contains"), hash_ident("remove")};
    auto counted_in_and_out = [&](int32_t site) {
        if (static_cast<size_t>(site) >= method_sites.size()) return false;
        return std::find(std::begin(names), std::end(names), method_sites[static_cast<size_t>(site)].name_hash) !=
               std::end(names);
    };
    for (size_t i = 0; i + 2 < code.size(); ++i) {
        const Instruction &recv = code[i], &arg = code[i + 1], &call = code[i + 2];
        if (recv.op == Op::Move && (arg.op == Op::Move || arg.op == Op::AddImm) && call.op == Op::CallMethod && call.c == 2 && call.b == recv.a &&
            arg.a == recv.a + 1 && !target[i + 1] && !target[i + 2] && counted_in_and_out(call.d))
            code[i].op = arg.op == Op::Move ? Op::MovesCallMethod : Op::MovesOffsetCallMethod;
    }
    // A field read before a remainder that was fused: the read, then that op without a
    // dispatch. It covers its own slot only, so the remainder may be a jump target.
    for (size_t i = 0; i + 1 < code.size(); ++i)
        if (code[i].op == Op::GetField && code[i + 1].op == Op::RemByImm) code[i].op = Op::FieldRemByImm;
    // The literal of `o[i] += 1;` before its update, the same way.
    for (size_t i = 0; i + 1 < code.size(); ++i)
        if (code[i].op == Op::LoadInt && code[i + 1].op == Op::IndexUpdate) code[i].op = Op::IndexUpdateImm;
    // A test followed by a conditional jump on its result (`if a < b`, `while let Some(x) = at`)
    // runs that jump itself; the mark is an operand the test has no use for (an ordering or
    // equality's d, IsVariant's c). The jump keeps its slot, so it may be a jump target.
    for (size_t i = 0; i + 1 < code.size(); ++i) {
        const Instruction& next = code[i + 1];
        if (next.a != code[i].a || (next.op != Op::JumpIfTrue && next.op != Op::JumpIfFalse && next.op != Op::JumpIfNotTrue))
            continue;
        switch (code[i].op) {
            case Op::Eq:
            case Op::Neq:
            case Op::Lt:
            case Op::Le:
            case Op::Gt:
            case Op::Ge: code[i].d = 1; break;
            case Op::IsVariant: code[i].c = 1; break;
            default: break;
        }
    }
    // A statement followed by the LoadUnit of its value (`heap[i] = x;`) writes that () itself,
    // marked in an operand it has no use for; a Move, the commonest op, has an op of its own
    // for it (MoveClear), so that no other Move tests a mark. The LoadUnit keeps its slot.
    for (size_t i = 0; i + 1 < code.size(); ++i) {
        if (code[i + 1].op != Op::LoadUnit) continue;
        switch (code[i].op) {
            case Op::Take:
            case Op::SetField: code[i].c = 1; break;
            case Op::AssignOp:
            case Op::IndexSet: code[i].d = 1; break;
            default: break;
        }
    }
    // A pattern's item read and taken into a name's slot (GetIndex t, o, k; Take x, t) runs the
    // Take from the read, marked in a bit of d beside IndexItem's mark; the Take keeps its slot.
    for (size_t i = 0; i + 1 < code.size(); ++i)
        if (code[i].op == Op::GetIndex && code[i + 1].op == Op::Take && code[i + 1].b == code[i].a)
            code[i].d |= 2;
    auto lands_on = [&](const Instruction& in, Op op) {
        return in.d >= 0 && static_cast<size_t>(in.d) < code.size() && code[static_cast<size_t>(in.d)].op == op;
    };
    // A jump to a return (an `if` arm's value, the end of a function) returns at once, from the
    // register it carries, so that it need not go to the Return to read it.
    for (Instruction& in : code)
        if (in.op == Op::Jump && lands_on(in, Op::Return)) {
            in.op = Op::JumpReturn;
            in.a = code[static_cast<size_t>(in.d)].a;
        }
    // A jump to a jump (the end of a match arm or an `if` branch that ends a loop's body, before
    // its back edge) runs that one at once, and on along a chain of them.
    for (Instruction& in : code)
        if (in.op == Op::Jump && (lands_on(in, Op::Jump) || lands_on(in, Op::JumpJump))) in.op = Op::JumpJump;
    for (size_t i = 0; i + 1 < code.size(); ++i)
        if (code[i].op == Op::ClearJump && code[i + 1].op == Op::JumpJump) code[i].op = Op::ClearJumpJump;
}

}  // namespace rune
