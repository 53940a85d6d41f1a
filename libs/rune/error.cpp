/*
 * Builds the error values of the runtime, one function per failure, so that the wording of each
 * message is kept in one place. The functions only return a VmError; raising it is up to the
 * caller. Most go through other and share ErrorKind::Other, so only their text tells them apart,
 * while panics, refused memory, the limit halt and stack overflow have kinds of their own.
 * VmError::full_text puts the chain in front of the message for display.
 */
#include "rune/error.h"

#include <fmt/format.h>

namespace rune {

// Joins the chain in stored order, each part followed by `: `. A chain of `a` and `b` with message
// `c` gives `a: b: c`, and an empty chain gives the message alone.
std::string VmError::full_text() const {
    std::string out;
    for (const std::string& c : chain) out += c + ": ";
    return out + message;
}

namespace err {
namespace {
// The string_view arguments of the callers below are read only while the text is formatted, so the
// error keeps no reference to them.
VmError other(std::string text) { return VmError{ErrorKind::Other, std::move(text), {}, {}}; }
}  // namespace

VmError panic(std::string_view reason) {
    return VmError{ErrorKind::Panic, fmt::format("Panicked: {}", reason), {}, {}};
}
// Goes through panic, so its kind is Panic and its text reads `Panicked: pattern did not match`.
VmError pattern_mismatch() { return panic("pattern did not match"); }
// The arithmetic failures have kind Other, so code that tests for Panic does not catch them.
VmError overflow() { return other("Numerical overflow"); }
VmError underflow() { return other("Numerical underflow"); }
VmError division_by_zero() { return other("Division by zero"); }
VmError unsupported_binary(std::string_view op, std::string_view lhs, std::string_view rhs) {
    return other(fmt::format("Unsupported binary operation `{}` on `{}` and `{}`", op, lhs, rhs));
}
VmError unsupported_unary(std::string_view op, std::string_view type) {
    return other(fmt::format("Unsupported unary operation `{}` on {}", op, type));
}
VmError expected_number(std::string_view left, std::string_view found) {
    return other(fmt::format("Expected an integer on the right side, like the left side's `{}`, but found `{}`", left, found));
}
VmError integer_conversion(std::string_view value, std::string_view target) {
    return other(fmt::format("Failed to convert value `{}` to integer `{}`", value, target));
}
VmError expected_type(std::string_view expected, std::string_view found) {
    return other(fmt::format("Expected type `{}` but found `{}`", expected, found));
}
// The count given comes first: 1 and 2 read `Wrong number of arguments 1, expected 2`. Both are
// size_t, so swapped arguments still compile.
VmError wrong_arguments(size_t given, size_t expected) {
    return other(fmt::format("Wrong number of arguments {}, expected {}", given, expected));
}
VmError missing_instance_fn(std::string_view name, std::string_view type) {
    return other(fmt::format("Missing instance function `{}` for `{}`", name, type));
}
VmError memory_refused() {
    return VmError{ErrorKind::OutOfMemory, "Out of memory: the system refused to allocate memory for script values", {}, {}};
}
VmError missing_protocol(std::string_view protocol, std::string_view type) {
    return other(fmt::format("Missing protocol function `{}` for `{}`", protocol, type));
}
// For callers that have only the hash; missing_entry also reports a name.
VmError missing_function(Hash hash) {
    return other(fmt::format("Missing function with hash `{}`", hash_text(hash)));
}
VmError missing_entry(std::string_view name, Hash hash) {
    return other(fmt::format("Missing entry `{}` with hash `{}`", name, hash_text(hash)));
}
VmError not_callable(std::string_view type) {
    return other(fmt::format("Type `{}` cannot be called since it's not a function", type));
}
VmError field_not_available(std::string_view field, std::string_view type) {
    return other(fmt::format("Field `{}` not available on `{}`", field, type));
}
VmError field_not_settable(std::string_view field, std::string_view type) {
    return other(fmt::format("Field `{}` not available to set on `{}`", field, type));
}
VmError missing_field(std::string_view key, std::string_view type) {
    return other(fmt::format("Missing field `{}` on `{}`", key, type));
}
VmError missing_integer_index(std::string_view type, std::string_view index) {
    return other(fmt::format("Type `{}` missing integer index `{}`", type, index));
}
// The index is text, so it can show a value that size_t cannot hold: length 3 and index `-1` read
// `the length is `3` but the index is `-1``.
VmError index_out_of_bounds(size_t length, std::string_view index) {
    return other(fmt::format("Index out of bounds, the length is `{}` but the index is `{}`", length, index));
}
VmError missing_index(std::string_view type) { return other(fmt::format("Type `{}` missing index", type)); }
VmError index_get_unsupported(std::string_view type, std::string_view index) {
    return other(fmt::format("The index get operation `{}[{}]` is not supported", type, index));
}
VmError index_set_unsupported(std::string_view type, std::string_view index, std::string_view value) {
    return other(fmt::format("The index set operation `{}[{}] = {}` is not supported", type, index, value));
}
VmError try_unsupported(std::string_view type) {
    return other(fmt::format("Type `{}` is not supported as try operand", type));
}
VmError is_unsupported(std::string_view value, std::string_view type) {
    return other(fmt::format("Operation `{} is {}` is not supported", value, type));
}
VmError as_unsupported(std::string_view type, std::string_view target) {
    return other(fmt::format("Operation `{} as {}` is not supported", type, target));
}
VmError range_iterator(std::string_view range) {
    return other(fmt::format("Cannot build an iterator out of {}", range));
}
// Both floats arrive as text, so the caller decides how they are printed.
VmError float_comparison(std::string_view a, std::string_view b) {
    return other(fmt::format("Cannot perform a comparison of the floats {} and {}", a, b));
}
VmError nan_operation() { return other("Cannot perform operation on float `NaN`"); }
VmError cannot_read(std::string_view s) {
    return other(fmt::format("Cannot read, value has snapshot {} and is not available for reading", s));
}
VmError cannot_write(std::string_view s) {
    return other(fmt::format("Cannot write, value has snapshot {} and is not available for writing", s));
}
VmError cannot_take(std::string_view s) {
    return other(fmt::format("Cannot take, value has snapshot {} and is not available for taking", s));
}
VmError generator_completed() { return other("Cannot resume a generator that has completed"); }
VmError limited() { return VmError{ErrorKind::Limited, "Halted for unexpected reason `limited`", {}, {}}; }
// `depth` is printed as the bound that was exceeded, so pass the limit rather than the depth
// reached.
VmError stack_overflow(size_t depth) {
    return VmError{ErrorKind::StackOverflow,
                   fmt::format("Stack overflow: the call depth exceeded `{}`", depth), {}, {}};
}
VmError not_formattable() { return other("Value cannot be formatted"); }
}  // namespace err

}  // namespace rune
