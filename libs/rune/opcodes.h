#pragma once
// The whole instruction set. Every instruction is {op, a, b, c, d}: a, b and c are 16-bit
// operands (usually frame slots, "registers"), d a 32-bit operand (an immediate, a table
// index into the unit, or an absolute jump target). Register form: `Add a, b, c` is a = b + c.
//
// Conventions the compiler relies on:
// - Ops taking a register range (call arguments, Vec, Tuple, Object, Struct, Template)
//   consume it: the range is a block of temporaries, left holding no heap value.
//   Single-register operands are only read, but Take's source, which it leaves unit.
// - A script callee's frame starts on the call's argument registers (after the function
//   value of CallValue), so every register from there up is dead across the call: the call
//   is emitted with its argument block on top of the registers in use. Every register is
//   written before it is read; a fresh frame's slots past its arguments hold dead values.
// - IterNext releases the iterator register when it is exhausted; a `break` out of a loop
//   must clear it (LoadUnit), since an iterator holds a shared borrow of its collection.
// - "site" operands index the unit's call, method and field site tables; the VM keeps one
//   inline cache per site, so the unit itself stays immutable and shareable.
// - A condition is taken only when the value is exactly `true`.
// - Ops marked J in the table have an absolute jump target in d; UnitBuilder fixes them up.
// - AppendStr and AppendTemplate sit just before the `AssignOp target, a, Add` whose work
//   they do in place when they can; they then skip it, so both slots are charged as before.
//   Otherwise they leave the String in a and the AssignOp runs (as does a jump to it).
// - AddImmJump sits just before a Jump, which it does itself on integers; a jump landing on a
//   JumpIfNotLt (the loop's test) runs that at once too.
// - The fusing pass marks an Eq, Neq, Lt, Le, Gt or Ge followed by a JumpIfTrue, JumpIfFalse or
//   JumpIfNotTrue on its result (d = 1; IsVariant: c = 1), which then runs that jump itself, and
//   a Take or SetField (c = 1), AssignOp or IndexSet (d = 1) followed by a LoadUnit, which then
//   writes that () itself (a Move so followed is MoveClear); the next slot stays as it was.
#include <cstdint>

namespace rune {

// X(name, jumps, operands and effect)
#define RUNE_OPCODES(X)                                                                         \
    /* Loads and moves */                                                                       \
    X(Move, 0, "Move a, b: a = b (copies; heap values are shared)")                             \
    X(Take, 0, "Take a, b: a = b, b left unit (b a temporary or local that nothing reads after)") \
    X(LoadUnit, 0, "LoadUnit a: a = ()")                                                        \
    X(LoadUnitClear, 0, "LoadUnitClear a, b, c: a = (), and the c slots from b released (a block's locals at its end)") \
    X(LoadEmpty, 0, "LoadEmpty a: a = the empty value")                                         \
    X(LoadBool, 0, "LoadBool a, b: a = (b != 0)")                                               \
    X(LoadInt, 0, "LoadInt a, d: a = d as i64 (small immediates)")                             \
    X(LoadConst, 0, "LoadConst a, d: a = unit.constants[d] (an inline value)")                  \
    X(LoadStr, 0, "LoadStr a, d: a = a String of unit.strings[unit.literal_sites[d]] that nothing else holds (recycled.h)")  \
    X(LoadData, 0, "LoadData a, d: a = the data constant of unit.data_nodes[unit.data_sites[d]] that nothing else holds (recycled.h)") \
    X(LoadBytes, 0, "LoadBytes a, d: a = fresh Bytes of unit.strings[d]")                       \
    X(LoadType, 0, "LoadType a, d: a = the type value unit.hashes[d]")                          \
    X(LoadFn, 0, "LoadFn a, d: a = function value of call site d (script or native)")           \
    X(Closure, 0, "Closure a, b, c, d: a = closure of function d capturing copies of b..b+c")   \
    /* Arithmetic: checked on integers, IEEE on floats, protocols on heap values */             \
    X(Add, 0, "Add a, b, c: a = b + c")                                                         \
    X(Sub, 0, "Sub a, b, c: a = b - c")                                                         \
    X(Mul, 0, "Mul a, b, c: a = b * c")                                                         \
    X(Div, 0, "Div a, b, c: a = b / c")                                                         \
    X(Rem, 0, "Rem a, b, c: a = b % c")                                                         \
    X(BitAnd, 0, "BitAnd a, b, c: a = b & c")                                                   \
    X(BitOr, 0, "BitOr a, b, c: a = b | c")                                                     \
    X(BitXor, 0, "BitXor a, b, c: a = b ^ c")                                                   \
    X(Shl, 0, "Shl a, b, c: a = b << c")                                                        \
    X(Shr, 0, "Shr a, b, c: a = b >> c")                                                        \
    X(AddImm, 0, "AddImm a, b, d: a = b + d (b an integer; d a signed immediate)")             \
    X(AssignOp, 0, "AssignOp a, b, c: a op= b, c = BinOp; in place on inline values, protocol on heap values") \
    X(FieldAssignOp, 0, "FieldAssignOp a, b, c, d: a.field op= b, c = BinOp, d = field site")   \
    X(Neg, 0, "Neg a, b: a = -b")                                                               \
    X(Not, 0, "Not a, b: a = !b (logical on bool, bitwise on integers)")                       \
    X(AddImmJump, 0, "AddImmJump a, b, d: AddImm a, b, d, then the Jump in the next slot (a loop's step)") \
    /* Comparison (errors for mixed kinds, see the equality rules) */                           \
    X(Eq, 0, "Eq a, b, c: a = b == c")                                                          \
    X(Neq, 0, "Neq a, b, c: a = b != c")                                                        \
    X(Lt, 0, "Lt a, b, c: a = b < c")                                                           \
    X(Le, 0, "Le a, b, c: a = b <= c")                                                          \
    X(Gt, 0, "Gt a, b, c: a = b > c")                                                           \
    X(Ge, 0, "Ge a, b, c: a = b >= c")                                                          \
    X(JumpIfNotLt, 1, "JumpIfNotLt a, b, d: unless a < b, jump to d (fused loop and if test)") \
    X(JumpIfNotLe, 1, "JumpIfNotLe a, b, d: unless a <= b, jump to d (fused loop and if test)") \
    X(JumpIfNotLtImm, 0, "JumpIfNotLtImm a, d: LoadInt a, d feeding the JumpIfNotLt x, a, t right after it, fused: on an i64 x it jumps to t unless x < d, else skips that op; otherwise it loads a and lets that op run") \
    /* Control flow */                                                                          \
    X(Jump, 1, "Jump d: ip = d (back-edges count against the budget like any instruction)")     \
    X(JumpClear, 1, "JumpClear b, c, d: the c slots from b released, then ip = d (a break or continue leaving locals)") \
    X(JumpIfTrue, 1, "JumpIfTrue a, d: jump to d when a is exactly true")                       \
    X(JumpIfFalse, 1, "JumpIfFalse a, d: jump to d when a is exactly false (for &&)")           \
    X(JumpIfNotTrue, 1, "JumpIfNotTrue a, d: jump to d unless a is exactly true (if, while)")   \
    X(Call, 0, "Call a, b, c, d: a = call site d with args b..b+c")                             \
    X(CallValue, 0, "CallValue a, b, c: a = call of the function value b with args b+1..b+1+c") \
    X(CallMethod, 0, "CallMethod a, b, c, d: a = method site d on receiver b, args b+1..b+c (c counts the receiver)") \
    X(Return, 0, "Return a: return a from the function")                                        \
    X(ReturnUnit, 0, "ReturnUnit: return ()")                                                   \
    X(Yield, 0, "Yield a, b: suspend the generator giving b; on resume a = the resume value")   \
    X(Try, 0, "Try a, b: Ok(v)/Some(v) gives a = v; Err/None returns b itself from the function") \
    X(Panic, 0, "Panic a: panic with the Display of a (a String)")                              \
    X(CallFn, 0, "CallFn a, b, c, d: a = the unit's script function d with args b..b+c (a Call whose site names a plain function of this arity, rewritten by UnitBuilder::build)") \
    /* Type and pattern tests: never fail, produce bools for jumps */                           \
    X(Is, 0, "Is a, b, c: a = b is c, c holding a type value")                                  \
    X(IsType, 0, "IsType a, b, d: a = (type hash of b == unit.hashes[d])")                      \
    X(IsVariant, 0, "IsVariant a, b, d: a = b is the variant unit.hashes[d] (script or Some/None/Ok/Err)") \
    X(IsUnit, 0, "IsUnit a, b: a = b is ()")                                                    \
    X(SwitchVariant, 0, "SwitchVariant a, d: jump by the variant of a through unit.variant_switches[d] (its enum's variants, else `other`)") \
    X(LenEq, 0, "LenEq a, b, c: a = b is a Vec or Tuple (as d: 0 Vec, 1 Tuple) of exactly c items") \
    X(LenGe, 0, "LenGe a, b, c: a = b is a Vec or Tuple (as d) of at least c items")            \
    X(ObjectKeys, 0, "ObjectKeys a, b, c, d: a = b is an Object with exactly (c=0) or at least (c=1) the keys unit.key_sets[d]") \
    X(StrictEq, 0, "StrictEq a, b, c: a = b and c are equal, integers of either kind by number (literal patterns)") \
    X(As, 0, "As a, b, d: a = b as the number type unit.hashes[d]")                            \
    /* Field, tuple-index and index access */                                                   \
    X(GetField, 0, "GetField a, b, d: a = b.field of field site d")                             \
    X(SetField, 0, "SetField a, b, d: a.field = b, field site d")                               \
    X(GetIndex, 0, "GetIndex a, b, c, d: a = b.c (tuple index; also Vec, Option, Result, tuple structs); d & 1: b is an IndexGet's temporary, dead after; d & 2: the Take of a after it runs from here") \
    X(SetIndex, 0, "SetIndex a, b, c: a.c = b (tuple index)")                                   \
    X(IndexGet, 0, "IndexGet a, b, c: a = b[c]")                                                \
    X(IndexSet, 0, "IndexSet a, b, c: a[b] = c")                                                \
    /* Construction */                                                                          \
    X(Vec, 0, "Vec a, b, c: a = [b..b+c]")                                                      \
    X(Tuple, 0, "Tuple a, b, c: a = (b..b+c); c = 0 gives ()")                                  \
    X(Object, 0, "Object a, b, d: a = #{keys of unit.key_sets[d]: b..}")                        \
    X(Struct, 0, "Struct a, b, d: a = value of unit.types[d] with fields b.. in declaration order") \
    X(Some, 0, "Some a, b: a = Some(b)")                                                        \
    X(None, 0, "None a: a = None")                                                              \
    X(Ok, 0, "Ok a, b: a = Ok(b)")                                                              \
    X(Err, 0, "Err a, b: a = Err(b)")                                                           \
    X(Range, 0, "Range a, b, c, d: a = range of kind d (RangeKind) from b to c (unused ends ignored)") \
    X(Template, 0, "Template a, b, c: a = String joining the Display of b..b+c")               \
    X(Format, 0, "Format a, b, d: a = String of b formatted with unit.format_specs[d]")         \
    X(AppendStr, 0, "AppendStr a, b, d: b += the text of literal site d in place, then skip the next slot (AssignOp b, a, Add); else LoadStr a, d") \
    X(AppendTemplate, 0, "AppendTemplate a, b, c, d: Template a, b, c, then R[d] += it in place and skip the next slot (AssignOp d, a, Add)") \
    /* Iteration */                                                                             \
    X(IterInit, 0, "IterInit a, b, c: a = iterator of b (INTO_ITER); c = 1: b, a temporary, gives an iterator up") \
    X(IterNext, 1, "IterNext a, b, d: a = next item of iterator b, or jump to d when exhausted") \
    /* Superinstructions (fuse.h): each heads the sequence it names, whose slots keep the rest */ \
    X(AddFields, 0, "AddFields: heads GetField x; GetField y; Add r, x, y")                     \
    X(SubFields, 0, "SubFields: heads GetField x; GetField y; Sub r, x, y")                     \
    X(MulFields, 0, "MulFields: heads GetField x; GetField y; Mul r, x, y")                     \
    X(FieldAddProduct, 0, "FieldAddProduct: heads Mul t; FieldAssignOp o, t (Add); LoadUnit u") \
    X(FieldSubProduct, 0, "FieldSubProduct: heads Mul t; FieldAssignOp o, t (Sub); LoadUnit u") \
    X(AddLocalImm, 0, "AddLocalImm: heads LoadInt t; AssignOp v, t (Add); LoadUnit u")          \
    X(ClearJump, 0, "ClearJump: heads LoadUnit u; Jump d") \
    X(MulField, 0, "MulField: heads GetField t; Mul r, b, c (b or c being t)")                \
    X(MoveCallMethod, 0, "MoveCallMethod: heads Move m; CallMethod a, m, 1 (a float's pure method, or a script method)") \
    X(MulAdd, 0, "MulAdd: heads Mul t; Add r, b, c (b or c being t)")                         \
    X(MulDiv, 0, "MulDiv: heads Mul t; Div r, b, c (b or c being t)")                         \
    X(CompareImm, 0, "CompareImm: heads LoadInt t, k; Lt, Le, Gt or Ge r, x, t (x < k and the like)") \
    X(CompareImmJump, 0, "CompareImmJump: heads CompareImm's two slots and a JumpIfTrue, JumpIfFalse or JumpIfNotTrue on r (`x > k || …`)") \
    X(ClearReturn, 0, "ClearReturn: heads LoadUnit u; LoadUnit r; Return r (a block ending in a statement)") \
    X(RemByImm, 0, "RemByImm: heads LoadInt t, k; Rem r, x, t (k neither 0 nor -1); b, c: the multiplier for |k| (low, high half)") \
    X(EqImmBranch, 0, "EqImmBranch: heads LoadInt t, k; Eq b, x, t (or t, x); JumpIfNotTrue b")  \
    X(FieldAssignImm, 0, "FieldAssignImm: heads LoadInt t; FieldAssignOp o, t; LoadUnit u")      \
    X(FieldAssignClear, 0, "FieldAssignClear: heads FieldAssignOp o, x; LoadUnit u")            \
    X(ClearStep, 0, "ClearStep: LoadUnit u, then the AddImmJump in the next slot without a dispatch") \
    X(FieldRemByImm, 0, "FieldRemByImm: GetField t, o, then the RemByImm in the next slot without a dispatch") \
    X(GetFields, 0, "GetFields: heads GetField a, x; GetField b, y (y not a)") \
    X(IndexUpdate, 0, "IndexUpdate: heads IndexGet v, o, i; AssignOp v, x; IndexSet o, i, v; LoadUnit u (`o[i] op= x;`)") \
    X(IndexUpdateImm, 0, "IndexUpdateImm: LoadInt t, k, then the IndexUpdate in the next slot without a dispatch") \
    X(JumpReturn, 1, "JumpReturn a d: a Jump to the Return of R[a] at d (an `if` arm's value), which it runs at once") \
    X(JumpJump, 1, "JumpJump d: a Jump to the Jump or JumpJump at d (an arm's end before a loop's back edge), which it runs at once") \
    X(ClearJumpJump, 0, "ClearJumpJump: a ClearJump whose Jump is a JumpJump, run at once") \
    X(FieldCallMethod, 0, "FieldCallMethod: heads GetField t, o; CallMethod a, t, 1 (a self-contained native on a field)") \
    X(ClearJumpClear, 0, "ClearJumpClear: heads LoadUnit u; JumpClear (a break's unit, then its jump)") \
    X(MoveCallValue, 0, "MoveCallValue: heads Move f, g; Move x, y; CallValue t, f, 1 (a call of a local function value on one argument)") \
    X(IndexItem, 0, "IndexItem: heads IndexGet t, v, i; GetIndex r, t, k (d = 1): r = v[i].k of a Vec's tuple, t left as it was") \
    X(ClearLocalsJump, 0, "ClearLocalsJump: heads LoadUnitClear u, b, c; Jump d (a loop body's end before its back edge)") \
    X(ClearLocalsStep, 0, "ClearLocalsStep: LoadUnitClear u, b, c, then the AddImmJump in the next slot without a dispatch") \
    X(MulImm, 0, "MulImm: heads LoadInt t, k; Mul r, x, t (or t, x)") \
    X(MovesCallMethod, 0, "MovesCallMethod: heads Move m, v; Move m + 1, x; CallMethod a, m, 2 (`v.push(x)` of locals)") \
    X(MovesOffsetCallMethod, 0, "MovesOffsetCallMethod: heads Move m, v; AddImm m + 1, x, d; CallMethod a, m, 2 (`m.remove(k - 1000)` of locals)") \
    X(MoveClear, 0, "MoveClear: heads Move a, b; LoadUnit u (`i = j;`)")

enum class Op : uint8_t {
#define RUNE_OP_ENUM(name, jumps, doc) name,
    RUNE_OPCODES(RUNE_OP_ENUM)
#undef RUNE_OP_ENUM
};

// Binary operators of the AssignOp family, in protocol order.
enum class BinOp : uint8_t { Add, Sub, Mul, Div, Rem, BitAnd, BitOr, BitXor, Shl, Shr };

struct Instruction {
    Op op;
    uint16_t a = 0, b = 0, c = 0;
    int32_t d = 0;
};

static_assert(sizeof(Instruction) == 12);

// Whether the op's d operand is a jump target.
bool op_jumps(Op op);
const char* op_name(Op op);

}  // namespace rune
