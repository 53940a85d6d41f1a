#pragma once
// The semantics of operators, comparisons and access on every value kind: the slow paths
// behind the VM's inline fast cases, shared with the standard library. Each raises its
// error on the VM and returns false when the operation is not defined.
#include <optional>
#include <string>
#include <string_view>

#include "rune/opcodes.h"
#include "rune/value.h"

namespace rune {
class Vm;
}

namespace rune::ops {

const char* protocol_name(BinOp op);         // "ADD"
const char* assign_protocol_name(BinOp op);  // "ADD_ASSIGN"

bool binary(Vm& vm, BinOp op, const Value& a, const Value& b, Value& out);
// `target op= b`: in place on inline values, through the value's protocol on heap values.
bool assign(Vm& vm, BinOp op, Value& target, const Value& b);
bool negate(Vm& vm, const Value& a, Value& out);
bool logical_not(Vm& vm, const Value& a, Value& out);
bool as_number(Vm& vm, const Value& a, Hash target, Value& out);

// `==` (PARTIAL_EQ); mixing kinds is an error, not false.
bool eq(Vm& vm, const Value& a, const Value& b, bool& out);
// PARTIAL_CMP: nullopt for incomparable floats (NaN).
bool partial_cmp(Vm& vm, const Value& a, const Value& b, std::optional<Ordering>& out);
// CMP, the total order used by sort: NaN is an error.
bool cmp(Vm& vm, const Value& a, const Value& b, Ordering& out);
// Literal patterns: equal as `==` says (an i64 and a u64 by number), never an error.
bool strict_eq(const Value& a, const Value& b);
bool is_variant(const Value& v, Hash variant);

// Integer conversions with the conversion error texts.
bool to_i64(Vm& vm, const Value& v, int64_t& out);
bool to_u64(Vm& vm, const Value& v, uint64_t& out);
bool to_index(Vm& vm, const Value& v, size_t& out);  // "usize"
// `b[i]` and `b[i] = x` on Bytes (std::bytes): u64 values out, integers in 0..=255 in.
bool bytes_index_get(Vm& vm, const Value& obj, const Value& index, Value& out);
bool bytes_index_set(Vm& vm, const Value& obj, const Value& index, const Value& value);
// `d[i]` and `d[i] = x` on a VecDeque (std::collections::vec_deque).
bool deque_index_get(Vm& vm, const Value& obj, const Value& index, Value& out);
bool deque_index_set(Vm& vm, const Value& obj, const Value& index, Value value);

bool get_field(Vm& vm, const Value& obj, std::string_view name, Value& out);
bool set_field(Vm& vm, const Value& obj, std::string_view name, Value value);
bool get_index(Vm& vm, const Value& obj, uint32_t index, Value& out);
bool set_index(Vm& vm, const Value& obj, uint32_t index, Value value);
bool index_get(Vm& vm, const Value& obj, const Value& index, Value& out);
bool index_set(Vm& vm, const Value& obj, const Value& index, Value value);

// INTO_ITER: iterators are returned as they are.
bool into_iter(Vm& vm, const Value& v, Value& out);

// Borrow checks of heap values for reading and writing.
bool check_read(Vm& vm, const Value& v);
bool check_write(Vm& vm, const Value& v);

// The text of a value inside messages: Display for scalars and strings, else the type name.
std::string value_text(const Value& v);

}  // namespace rune::ops
