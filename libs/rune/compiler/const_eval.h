#pragma once
// Compile-time evaluation of constant expressions: literals, other constants, plain and
// `const { }` blocks with `let`, arithmetic, comparisons, `&&`/`||`, `!`, string
// concatenation, `if` and templates. Anything else is "not constant" and the caller decides
// what that means (a format string must be constant; elsewhere the code runs as usual).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rune/compiler/compiler.h"

namespace rune::compiler {

// How deeply constants may refer to constants, here and where they are inlined.
inline constexpr uint32_t kMaxConstDepth = 128;
// How many constant uses one function may expand to.
inline constexpr uint32_t kMaxConstUses = 100'000;

struct ConstValue {
    std::variant<std::monostate, bool, int64_t, uint64_t, double, char32_t, std::string> v;
    const std::string* string() const { return std::get_if<std::string>(&v); }
    // The value of anything but a string (which is a String made at run time); unit for none.
    Value inline_value() const {
        return std::visit(
            [](const auto& x) -> Value {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, bool>) return Value::boolean(x);
                else if constexpr (std::is_same_v<T, int64_t>) return Value::i64(x);
                else if constexpr (std::is_same_v<T, uint64_t>) return Value::u64(x);
                else if constexpr (std::is_same_v<T, double>) return Value::f64(x);
                else if constexpr (std::is_same_v<T, char32_t>) return Value::character(x);
                else return Value::unit();
            },
            v);
    }
};

class ConstEvaluator {
public:
    ConstEvaluator(Compiler& c, Scope* scope, SourceId src) : c_(c), scope_(scope), src_(src) {}

    std::optional<ConstValue> eval(const ast::Expr& e);

    // The run-time locals at the use site, which shadow constants of the same name.
    std::function<bool(std::string_view)> is_runtime_local;

private:
    struct Local {
        std::string_view name;
        ConstValue value;
    };
    std::optional<ConstValue> eval_at(const ast::Expr& e);
    std::optional<ConstValue> literal(const ast::Literal& lit, bool negate);
    std::optional<ConstValue> path(const ast::Path& p);
    std::optional<ConstValue> block(const ast::Block& b);
    std::optional<ConstValue> binary(const ast::BinaryExpr& e);
    std::optional<ConstValue> unary(const ast::UnaryExpr& e);
    std::optional<ConstValue> template_expr(const ast::TemplateExpr& e);
    bool step();

    Compiler& c_;
    Scope* scope_;
    SourceId src_;
    std::vector<Local> locals_;
    bool in_const_ = false;
    uint32_t depth_ = 0;  // inside another constant, where the use site's locals are not seen
    uint64_t steps_ = 0;
    size_t bytes_ = 0;  // text built so far, so doubling chains of constants stay bounded
};

}  // namespace rune::compiler
