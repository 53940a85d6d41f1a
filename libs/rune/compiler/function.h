#pragma once
// Compiles one function (or closure) body into a FunctionBuilder. Locals and temporaries
// share a stack of frame slots: a scope's slots are reused once it ends, so frames stay
// small, which keeps calls cheap (the VM clears a frame's slots on return).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "rune/compiler/compiler.h"

namespace rune::compiler {

// Names an expression mentions (for closure captures) and whether it yields.
struct NameScan {
    std::unordered_set<std::string_view> names;
    bool yields = false;
    uint32_t depth = 0;  // past kMaxExprDepth the scan stops: the emitter reports that expression
    void expr(const ast::Expr* e);
    void block(const ast::Block* b);
    void format_names(std::string_view text);
};

class FnCompiler {
public:
    using Label = FunctionBuilder::Label;

    FnCompiler(Compiler& c, FunctionBuilder& f, Scope* scope, SourceId src, Def* self_type,
               std::vector<std::string> path, uint16_t first_free, bool generator);

    // function.cpp
    void params(std::span<ast::Pattern* const> params);
    void body(const ast::Block& b);
    void body(const ast::Expr& e);
    void finish();
    void bind(std::string_view name, uint16_t reg) { locals_.push_back(Local{name, reg}); }

    // emit_expr.cpp
    void expr(const ast::Expr& e, uint16_t dst);
    // A register holding the value: a local's own slot, or a fresh temporary.
    uint16_t operand(const ast::Expr& e);
    void effect(const ast::Expr& e);
    void block(const ast::Block& b, uint16_t dst);

private:
    struct Local {
        std::string_view name;
        uint16_t reg;
    };
    struct Mark {
        uint32_t next;
        size_t locals;
    };
    struct LoopCtx {
        std::optional<std::string_view> label;
        Label brk, cont;
        uint16_t dst;
        bool is_block = false;     // a labeled block: break only
        bool takes_value = false;  // `loop`, `while` and labeled blocks
        std::optional<uint16_t> iter;
        // Where the loop's own bindings and its body's locals start: a break or continue lets
        // go of the slots from there up.
        Mark scope{};
    };

    // registers
    uint16_t temp();
    uint16_t temps(size_t n);
    Mark mark() const { return {next_, locals_.size()}; }
    void reset(Mark m);
    const Local* local(std::string_view name) const;
    void at(Span s) { f_.at(src_, s.start, s.end); }
    void error(Span s, std::string message) { c_.error(src_, s, std::move(message)); }
    void panic_text(std::string_view text);
    void jump_leaving(const LoopCtx& target, Label to);
    const Local* block_local(const ast::Expr& e, Mark m) const;

    // emit_expr.cpp
    void literal(const ast::Literal& lit, bool negate, uint16_t dst, Span span);
    void path(const ast::PathExpr& e, uint16_t dst);
    void external_value(const std::vector<std::string>& p, uint16_t dst, Span span);
    std::optional<Hash> native_function(const ast::Path& p, const std::vector<std::string>& external, Span span);
    void call(const ast::CallExpr& e, uint16_t dst);
    void method_call(const ast::MethodCallExpr& e, uint16_t dst);
    void binary(const ast::BinaryExpr& e, uint16_t dst);
    void assign(const ast::AssignExpr& e, uint16_t dst);
    void struct_literal(const ast::StructExpr& e, uint16_t dst);
    void object_literal(const ast::ObjectExpr& e, uint16_t dst);
    void closure(const ast::ClosureExpr& e, uint16_t dst);
    void range(const ast::RangeExpr& e, uint16_t dst);
    void inline_const(Def* def, uint16_t dst, Span span);
    // data_constant.cpp: the unit's tree of a constant made of Vecs, tuples and Objects of
    // folded values, or nothing.
    std::optional<uint32_t> data_constant(Def* def);
    void const_value(const ConstValue& v, uint16_t dst);
    void args_into(std::span<ast::Expr* const> args, uint16_t first);
    std::optional<Hash> type_hash_of(const ast::Expr& e, bool report);
    std::optional<std::string> value_after_is(const ast::Expr& e);
    std::optional<Hash> type_hash_of(const ast::Path& p, bool report);
    Hash generic_hash(const ast::Type& t);

    // emit_control.cpp
    void if_expr(const ast::IfExpr& e, uint16_t dst);
    void jump_unless(const ast::Expr& cond, Label target);
    void while_expr(const ast::WhileExpr& e, uint16_t dst);
    void loop_expr(const ast::LoopExpr& e, uint16_t dst);
    void for_expr(const ast::ForExpr& e, uint16_t dst);
    bool for_range(const ast::ForExpr& e, uint16_t dst);
    void match_expr(const ast::MatchExpr& e, uint16_t dst);
    void variant_switch(const ast::MatchExpr& e, uint16_t subject, const std::vector<Label>& starts);
    void labeled_block(const ast::BlockExpr& e, uint16_t dst);
    void break_expr(const ast::BreakExpr& e);
    void continue_expr(const ast::ContinueExpr& e);
    void let(const ast::LetStmt& s);

    // emit_pattern.cpp
    // Tests `value` against the pattern, jumping to `fail` when it does not match, and binds.
    void pattern(const ast::Pattern& p, uint16_t value, Label fail);
    // Binds an irrefutable use (let, parameters, for): a mismatch panics.
    void bind_pattern(const ast::Pattern& p, uint16_t value);
    // The name a path pattern binds, unless it names an item.
    std::optional<std::string_view> binding(const ast::Pattern& p);
    // The script variant a pattern tests first (Enum::V, Enum::V(..), Enum::V { .. }); null for
    // any other pattern. `catch_all` says whether it matches every value instead.
    const Def* variant_tested(const ast::Pattern& p, bool& catch_all);
    // The first plain name inside the pattern that names a constant, if any.
    const ast::Pattern* constant_in(const ast::Pattern& p);
    void items_pattern(std::span<ast::Pattern* const> items, uint16_t value, Label fail, int kind, Span span);
    void fields_pattern(const ast::ObjectPattern& p, uint16_t value, Label fail, const Def* type);
    void test(Op op, uint16_t value, Hash h, Label fail);

    // emit_macro.cpp
    void macro(const ast::MacroExpr& e, uint16_t dst);
    void template_expr(const ast::TemplateExpr& e, uint16_t dst);
    // format!-style arguments into a String in dst; `prefix` goes before the text.
    bool format_args(std::span<ast::Expr* const> args, Span whole, uint16_t dst, std::string_view prefix = {});
    std::string tokens_text(Span input);
    void assert_eq(const ast::MacroExpr& e, uint16_t dst, bool equal);

    Compiler& c_;
    FunctionBuilder& f_;
    Scope* scope_;
    SourceId src_;
    Def* self_type_;
    std::vector<std::string> path_;
    bool generator_;
    std::vector<Local> locals_;
    uint32_t next_;
    uint32_t high_;
    uint32_t block_depth_ = 0;  // 1 in a function's body, more in the blocks inside it
    std::vector<LoopCtx> loops_;
    uint32_t closures_ = 0;
    // The temporary a pattern's item or field was just read into, which a binding of that item
    // may take, since nothing reads it after; none otherwise.
    uint32_t taken_item_ = UINT32_MAX;
    uint32_t const_depth_ = 0;  // constants being inlined inside one another
    uint32_t const_uses_ = 0;   // constants inlined into this function, nested ones included
};

// A small integer literal, for the immediate forms.
std::optional<int32_t> small_int(const ast::Expr& e);

}  // namespace rune::compiler
