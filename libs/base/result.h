#pragma once
// Fallible operations return their value or a complete English sentence that names the
// offending value. Messages travel up unchanged, so callers only ever add context.
#include <expected>
#include <string>
#include <utility>

namespace base {

template <typename T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace base

// TRY(expr): evaluates a std::expected of any error type (a Result, a positioned JSON
// error, a VmError); on error returns the error unchanged from the enclosing function,
// otherwise yields the value (GNU statement expression, supported by g++ and clang).
#define TRY(expr)                                                             \
    ({                                                                        \
        auto&& try_result_ = (expr);                                          \
        if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
        std::move(try_result_).value();                                       \
    })

// TRY_VOID(expr): the same where the value is not wanted (a Status).
#define TRY_VOID(expr)                                                        \
    do {                                                                      \
        auto&& try_result_ = (expr);                                          \
        if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    } while (0)
