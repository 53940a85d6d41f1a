/*
 * Gives the upper-case names of protocols, as used in registration errors, by indexing a table
 * with the enum's value.
 */
#include "rune/native.h"

namespace rune {

const char* protocol_text(Protocol p) {
    // Must follow the enum's order: AddAssign is 10, so the eleventh name is `ADD_ASSIGN`.
    static constexpr const char* kNames[] = {
        "ADD", "SUB", "MUL", "DIV", "REM", "BIT_AND", "BIT_OR", "BIT_XOR", "SHL", "SHR",
        "ADD_ASSIGN", "SUB_ASSIGN", "MUL_ASSIGN", "DIV_ASSIGN", "REM_ASSIGN",
        "BIT_AND_ASSIGN", "BIT_OR_ASSIGN", "BIT_XOR_ASSIGN", "SHL_ASSIGN", "SHR_ASSIGN",
        "NEG", "NOT", "PARTIAL_EQ", "PARTIAL_CMP", "INDEX_GET", "INDEX_SET", "DISPLAY_FMT",
        "INTO_ITER", "NEXT", "NEXT_BACK", "CLONE",
    };
    // Compares counts, not order; `Count` itself has no name and must not be passed.
    static_assert(std::size(kNames) == static_cast<size_t>(Protocol::Count));
    return kNames[static_cast<size_t>(p)];
}

const char* field_protocol_text(FieldProtocol p) {
    // Numbered apart from Protocol: here AddAssign is 2, after GET and SET.
    static constexpr const char* kNames[] = {
        "GET", "SET", "ADD_ASSIGN", "SUB_ASSIGN", "MUL_ASSIGN", "DIV_ASSIGN", "REM_ASSIGN",
        "BIT_AND_ASSIGN", "BIT_OR_ASSIGN", "BIT_XOR_ASSIGN", "SHL_ASSIGN", "SHR_ASSIGN",
    };
    static_assert(std::size(kNames) == static_cast<size_t>(FieldProtocol::Count));
    return kNames[static_cast<size_t>(p)];
}

}  // namespace rune
