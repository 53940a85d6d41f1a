#pragma once
// The built-in types: their names as messages print them and their hashes.
#include "rune/value.h"

namespace rune::types {

extern const TypeInfo Empty, Unit, Bool, Char, I64, U64, F64, Type, Ordering, Hash;
extern const TypeInfo& Tuple;  // unit and tuples share one type
extern const TypeInfo String, Bytes, Vec, Object, Option, Result, Function;
extern const TypeInfo Range, RangeInclusive, RangeFrom, RangeTo, RangeToInclusive, RangeFull;
extern const TypeInfo Generator, GeneratorState, HashMap, HashSet, VecDeque;
extern const TypeInfo ParseIntError, ParseFloatError, ParseCharError, FromUtf8Error;
// Iterator types, one per adapter so that messages name them as the reference does.
extern const TypeInfo SliceIter, TupleIter, ObjectIter, ObjectKeys, ObjectValues, Chars, Split;
extern const TypeInfo MapIter, FilterIter, FilterMapIter, FlatMapIter, EnumerateIter, ChainIter;
extern const TypeInfo SkipIter, TakeIter, PeekableIter, RevIter, OnceIter, EmptyIter, RangeIter;
extern const TypeInfo HashMapIter, HashSetIter, SetOpIter, VecDequeIter, OptionIter, GeneratorIter;
extern const TypeInfo NativeIter;  // a native object walked through its NEXT protocol

// Every iterator type above, for registering the shared iterator methods on each.
const TypeInfo* const* iterator_types(size_t& count);

// The built-in type with this hash, or null; a linear search meant for error messages.
const TypeInfo* find(rune::Hash hash);

// Hashes of the built-in variants, for pattern tests.
extern const rune::Hash kSome, kNone, kOk, kErr;

}  // namespace rune::types
