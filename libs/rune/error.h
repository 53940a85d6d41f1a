#pragma once
// Runtime errors. The message is the error's display text; the chain holds context that is
// not part of it ("Bad argument #1"); the trace holds the (unit, instruction) of each frame
// the error unwound through, innermost first, which the host maps to file and line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rune/hash.h"

namespace rune {

struct Unit;

enum class ErrorKind : uint8_t {
    Panic,          // "Panicked: ..."
    Limited,        // the instruction budget ran out where the call cannot be resumed
    StackOverflow,  // call depth or native re-entry depth exceeded
    OutOfMemory,    // script values went over the memory limit
    Other,
};

struct Location {
    std::shared_ptr<const Unit> unit;
    uint32_t ip = 0;
};

struct VmError {
    ErrorKind kind = ErrorKind::Other;
    std::string message;
    std::vector<std::string> chain;
    std::vector<Location> trace;

    const std::string& text() const { return message; }
    // The message preceded by its chain, outermost first: "Bad argument #0: Expected ...".
    std::string full_text() const;
};

// The catalogue of runtime error texts.
namespace err {
VmError panic(std::string_view reason);
VmError pattern_mismatch();
VmError overflow();
VmError underflow();
VmError division_by_zero();
VmError unsupported_binary(std::string_view op, std::string_view lhs, std::string_view rhs);
VmError unsupported_unary(std::string_view op, std::string_view type);
// An integer operation or comparison whose right side is not an integer.
VmError expected_number(std::string_view left, std::string_view found);
VmError integer_conversion(std::string_view value, std::string_view target);
VmError expected_type(std::string_view expected, std::string_view found);
VmError wrong_arguments(size_t given, size_t expected);
VmError missing_instance_fn(std::string_view name, std::string_view type);
// A script whose allocation the system refused (std::bad_alloc) before its memory limit.
VmError memory_refused();
VmError missing_protocol(std::string_view protocol, std::string_view type);
VmError missing_function(Hash hash);
VmError missing_entry(std::string_view name, Hash hash);
VmError not_callable(std::string_view type);
VmError field_not_available(std::string_view field, std::string_view type);
VmError field_not_settable(std::string_view field, std::string_view type);
VmError missing_field(std::string_view key, std::string_view type);
VmError missing_integer_index(std::string_view type, std::string_view index);
VmError index_out_of_bounds(size_t length, std::string_view index);
VmError missing_index(std::string_view type);
VmError index_get_unsupported(std::string_view type, std::string_view index);
VmError index_set_unsupported(std::string_view type, std::string_view index, std::string_view value);
VmError try_unsupported(std::string_view type);
VmError is_unsupported(std::string_view value, std::string_view type);
VmError as_unsupported(std::string_view type, std::string_view target);
VmError range_iterator(std::string_view range);
VmError float_comparison(std::string_view a, std::string_view b);
VmError nan_operation();
VmError cannot_read(std::string_view snapshot);
VmError cannot_write(std::string_view snapshot);
VmError cannot_take(std::string_view snapshot);
VmError generator_completed();
VmError limited();
VmError stack_overflow(size_t depth);
VmError not_formattable();
}  // namespace err

}  // namespace rune
