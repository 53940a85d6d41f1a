#include "rune/fuse.h"

#include <cstddef>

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
    if (left >= 2 && in[0].op == Op::GetField && in[1].op == Op::Mul && (in[1].b == in[0].a || in[1].c == in[0].a)) {
        // t = o.f; r = t * x, unless the product feeds a field update better fused on its own.
        if (left < 4 || fused(in + 1, left - 1) == Op::Mul) return Op::MulField;
    }
    if (left >= 2 && in[0].op == Op::Mul && (in[1].op == Op::Add || in[1].op == Op::Div) &&
        (in[1].b == in[0].a || in[1].c == in[0].a))
        return in[1].op == Op::Add ? Op::MulAdd : Op::MulDiv;  // t = x * y; r = t + z
    if (left >= 2 && in[0].op == Op::Move && in[1].op == Op::CallMethod && in[1].b == in[0].a && in[1].c == 1)
        return Op::MoveCallMethod;  // x.sqrt() on a local x
    return in[0].op;
}

size_t length(Op op) {
    switch (op) {
        case Op::AddFields:
        case Op::SubFields:
        case Op::MulFields:
        case Op::FieldAddProduct:
        case Op::FieldSubProduct:
        case Op::AddLocalImm: return 3;
        case Op::ClearJump:
        case Op::MulField:
        case Op::MulAdd:
        case Op::MulDiv:
        case Op::MoveCallMethod: return 2;
        default: return 1;
    }
}

}  // namespace

void fuse(std::vector<Instruction>& code) {
    std::vector<bool> target(code.size() + 1, false);
    for (const Instruction& in : code)
        if (op_jumps(in.op) && in.d >= 0 && static_cast<size_t>(in.d) < target.size()) target[static_cast<size_t>(in.d)] = true;
    for (size_t i = 0; i < code.size();) {
        Op op = fused(&code[i], code.size() - i);
        size_t n = length(op);
        bool landed = false;
        for (size_t k = 1; k < n; ++k) landed = landed || target[i + k];
        if (n > 1 && !landed) {
            code[i].op = op;
            i += n;
        } else {
            ++i;
        }
    }
    // A jump to a return (an `if` arm's value, the end of a function) returns at once.
    for (Instruction& in : code)
        if (in.op == Op::Jump && in.d >= 0 && static_cast<size_t>(in.d) < code.size() &&
            code[static_cast<size_t>(in.d)].op == Op::Return)
            in.op = Op::JumpReturn;
}

}  // namespace rune
