/*
 * Gives the built-in types their names and hashes, and tells which type a value or a hash belongs
 * to. Value::type_info turns an inline tag into one of the constants and follows a heap value to
 * the type its object points at, while find goes from a hash back to a constant, through its own
 * list and then the one iterator_types returns. A new constant therefore has to be entered in one
 * of those two lists before find can return it. The constants are built by running code at
 * start-up, so static initialisers in other source files cannot count on them being ready.
 */
#include "rune/types.h"

#include <fmt/format.h>

#include "rune/objects.h"

namespace rune::types {
namespace {
// Braces evaluate their elements from left to right, so the hash is taken while `name` still holds
// its text; with the two swapped, it would be taken from a moved-from string.
TypeInfo make(std::string name) { return TypeInfo{hash_type(name), std::move(name)}; }
}  // namespace

// Named by a bare word instead of a `::std` path, and left out of find's list, so looking up its
// hash there does not lead back to it.
const TypeInfo Empty{hash_type("empty"), "empty"};
const TypeInfo Unit = make("::std::tuple::Tuple");
const TypeInfo Bool = make("::std::bool");
const TypeInfo Char = make("::std::char");
const TypeInfo I64 = make("::std::i64");
const TypeInfo U64 = make("::std::u64");
const TypeInfo F64 = make("::std::f64");
const TypeInfo Type = make("::std::any::Type");
const TypeInfo Ordering = make("::std::cmp::Ordering");
const TypeInfo Hash = make("::std::any::Hash");
const TypeInfo String = make("::std::string::String");
const TypeInfo Bytes = make("::std::bytes::Bytes");
const TypeInfo Vec = make("::std::vec::Vec");
// A reference and not a second constant: &Tuple == &Unit, so comparing types by address or by hash
// gives the same answer for both names, and find lists only Unit.
const TypeInfo& Tuple = Unit;
const TypeInfo Object = make("::std::object::Object");
const TypeInfo Option = make("::std::option::Option");
const TypeInfo Result = make("::std::result::Result");
const TypeInfo Function = make("::std::ops::Function");
const TypeInfo Range = make("::std::ops::Range");
const TypeInfo RangeInclusive = make("::std::ops::RangeInclusive");
const TypeInfo RangeFrom = make("::std::ops::RangeFrom");
const TypeInfo RangeTo = make("::std::ops::RangeTo");
const TypeInfo RangeToInclusive = make("::std::ops::RangeToInclusive");
const TypeInfo RangeFull = make("::std::ops::RangeFull");
const TypeInfo Generator = make("::std::ops::generator::Generator");
const TypeInfo GeneratorState = make("::std::ops::generator::GeneratorState");
const TypeInfo HashMap = make("::std::collections::hash_map::HashMap");
const TypeInfo HashSet = make("::std::collections::hash_set::HashSet");
const TypeInfo VecDeque = make("::std::collections::vec_deque::VecDeque");
const TypeInfo ParseIntError = make("::std::num::ParseIntError");
const TypeInfo ParseFloatError = make("::std::num::ParseFloatError");
const TypeInfo ParseCharError = make("::std::char::ParseCharError");
const TypeInfo FromUtf8Error = make("::std::string::FromUtf8Error");
const TypeInfo SliceIter = make("::std::slice::Iter");
const TypeInfo TupleIter = make("::std::tuple::Iter");
const TypeInfo ObjectIter = make("::std::object::Iter");
const TypeInfo ObjectKeys = make("::std::object::Keys");
const TypeInfo ObjectValues = make("::std::object::Values");
const TypeInfo Chars = make("::std::string::Chars");
const TypeInfo Split = make("::std::string::Split");
const TypeInfo MapIter = make("::std::iter::Map");
const TypeInfo FilterIter = make("::std::iter::Filter");
const TypeInfo FilterMapIter = make("::std::iter::FilterMap");
const TypeInfo FlatMapIter = make("::std::iter::FlatMap");
const TypeInfo EnumerateIter = make("::std::iter::Enumerate");
const TypeInfo ChainIter = make("::std::iter::Chain");
const TypeInfo SkipIter = make("::std::iter::Skip");
const TypeInfo TakeIter = make("::std::iter::Take");
const TypeInfo PeekableIter = make("::std::iter::Peekable");
const TypeInfo RevIter = make("::std::iter::Rev");
const TypeInfo OnceIter = make("::std::iter::Once");
const TypeInfo EmptyIter = make("::std::iter::Empty");
const TypeInfo RangeIter = make("::std::ops::RangeIter");
const TypeInfo HashMapIter = make("::std::collections::hash_map::Iter");
const TypeInfo HashSetIter = make("::std::collections::hash_set::Iter");
const TypeInfo SetOpIter = make("::std::collections::hash_set::SetOp");
const TypeInfo VecDequeIter = make("::std::collections::vec_deque::Iter");
const TypeInfo OptionIter = make("::std::option::Iter");
const TypeInfo GeneratorIter = make("::std::ops::generator::Iter");
const TypeInfo NativeIter = make("::std::iter::NativeIter");

// Variant hashes cover the whole path including the enum's name, so they differ from the hash of
// Option or Result itself. They are bare hashes without a TypeInfo, and find does not search them.
const rune::Hash kSome = hash_type("::std::option::Option::Some");
const rune::Hash kNone = hash_type("::std::option::Option::None");
const rune::Hash kOk = hash_type("::std::result::Result::Ok");
const rune::Hash kErr = hash_type("::std::result::Result::Err");

// The array is static and points at the constants above, so the result stays valid for the whole
// run and the caller frees nothing. The length comes back through `count`, whose old value is
// ignored.
const TypeInfo* const* iterator_types(size_t& count) {
    static const TypeInfo* const all[] = {
        &SliceIter, &TupleIter, &ObjectIter, &ObjectKeys, &ObjectValues, &Chars, &Split,
        &MapIter, &FilterIter, &FilterMapIter, &FlatMapIter, &EnumerateIter, &ChainIter,
        &SkipIter, &TakeIter, &PeekableIter, &RevIter, &OnceIter, &EmptyIter, &RangeIter,
        &HashMapIter, &HashSetIter, &SetOpIter, &VecDequeIter, &OptionIter, &GeneratorIter, &NativeIter,
    };
    count = std::size(all);
    return all;
}

// Tries the general types first and the iterator types second, comparing hashes one by one. An
// unknown hash, such as that of a type a script declares, costs a pass over both lists and gives
// null, which the caller has to check.
const TypeInfo* find(rune::Hash hash) {
    static const TypeInfo* const named[] = {
        &Unit, &Bool, &Char, &I64, &U64, &F64, &Type, &Ordering, &Hash, &String, &Bytes, &Vec, &Object,
        &Option, &Result, &Function, &Range, &RangeInclusive, &RangeFrom, &RangeTo, &RangeToInclusive,
        &RangeFull, &Generator, &GeneratorState, &HashMap, &HashSet, &VecDeque, &ParseIntError, &ParseFloatError,
        &ParseCharError, &FromUtf8Error,
    };
    for (const TypeInfo* t : named)
        if (t->hash == hash) return t;
    size_t n = 0;
    const TypeInfo* const* iterators = iterator_types(n);
    for (size_t i = 0; i < n; ++i)
        if (iterators[i]->hash == hash) return iterators[i];
    return nullptr;
}

}  // namespace rune::types

namespace rune {

// One character for each flag, then the shared part of `access` in decimal, padded to six digits:
// with kExclusive clear, kMoved clear and a shared part of 2 the text is "--000002". A larger
// number widens the text and is not cut.
std::string Heap::snapshot() const {
    return fmt::format("{}{}{:06}", (access & kMoved) ? 'M' : '-', (access & kExclusive) ? 'X' : '-',
                       access & kShared);
}

// Inline values get their type from the tag alone. A heap value takes it from its object, which is
// how types other than the constants above can come back, so p_ and its type must both be set.
const TypeInfo& Value::type_info() const {
    switch (tag_) {
        case Tag::Empty: return types::Empty;
        case Tag::Unit: return types::Unit;
        case Tag::Bool: return types::Bool;
        case Tag::Char: return types::Char;
        case Tag::I64: return types::I64;
        case Tag::U64: return types::U64;
        case Tag::F64: return types::F64;
        case Tag::Type: return types::Type;
        case Tag::Ordering: return types::Ordering;
        case Tag::Hash: return types::Hash;
        case Tag::Heap: return *p_->type;
    }
    // Reached only by a tag value that none of the cases names.
    return types::Empty;
}

// Gives the same hash as type_info().hash, but reads a heap value's type directly without going
// through the switch.
rune::Hash Value::type_hash() const {
    if (tag_ == Tag::Heap) return p_->type->hash;
    return type_info().hash;
}

}  // namespace rune
