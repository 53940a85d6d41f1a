#pragma once
// A harness's own finding: the line of the property that failed, then the abort that makes
// libFuzzer keep the input.
#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace fuzz {

inline void check(bool holds, std::source_location where = std::source_location::current()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%u: the property does not hold\n", where.file_name(), unsigned(where.line()));
    std::abort();
}

}  // namespace fuzz
