#pragma once
// Iterator constructors shared by the modules that hand out iterators.
#include <vector>

#include "rune/native_entry.h"
#include "rune/objects.h"
#include "rune/shared_methods.h"

namespace rune::stdlib {

enum class ObjectIterMode { Pairs, Keys, Values };

// Over a Vec or Tuple, holding a shared borrow of it for the iterator's life.
Value iter_sequence(const Value& seq);
// The same over a VecDeque, front to back.
Value iter_deque(const Value& deque);
// Over precomputed items (split pieces, map entries); `borrowed`, when a heap value, is
// held borrowed meanwhile.
Value iter_list(const TypeInfo* type, std::vector<Value> items, const Value& borrowed = Value());
Value iter_object(const Value& object, ObjectIterMode mode);
Value iter_chars(const Value& string);
Value iter_once(Value v);
Value iter_empty();
// Collects every item of an iterator.
bool drain(Vm& vm, const Value& iterator, std::vector<Value>& out);
// The same into a new VecDeque, which starts with room for the iterator's lower bound.
bool collect_deque(Vm& vm, const Value& iterator, Value& out);

// The methods every iterator type has (the Iterator trait); the receiver is an iterator.
using IteratorMethod = SharedMethods::Method;
const std::vector<IteratorMethod>& iterator_methods();

}  // namespace rune::stdlib

namespace rune::stdlib {
// Over an i64, u64 or char range; fails for other kinds ("Cannot build an iterator ...").
bool iter_range(Vm& vm, const Value& range, Value& out);
bool iter_generator(Vm& vm, const Value& generator, Value& out);
}  // namespace rune::stdlib
