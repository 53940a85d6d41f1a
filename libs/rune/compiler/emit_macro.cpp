// The standard macros and template strings. Formatting builds one Template instruction
// over the pieces; placeholders with a spec go through a Format instruction first.
#include <fmt/format.h>

#include "rune/compiler/const_eval.h"
#include "rune/compiler/format_string.h"
#include "rune/compiler/function.h"

namespace rune::compiler {
namespace {

using K = ast::ExprKind;

// The last segment of a macro's path: `std::println` is `println`.
std::string_view macro_name(const ast::Path& p) {
    // An empty path yields an empty name, which matches none of the names tested in macro(), so it
    // ends in the unknown-macro error there.
    if (p.segments.empty()) return {};
    return p.segments.back().ident.name;
}

// A named argument `name = value` arrives as an assignment to a plain name.
const ast::AssignExpr* named_arg(const ast::Expr* e) {
    // Only a plain `=` onto a bare identifier counts. `x += 1` or `a.b = 1` returns null here, and
    // format_args then treats it as an ordinary positional expression.
    if (e->kind != K::Assign) return nullptr;
    const auto* a = static_cast<const ast::AssignExpr*>(e);
    if (a->op != ast::AssignOp::Assign || a->target->kind != K::Path) return nullptr;
    if (!static_cast<const ast::PathExpr*>(a->target)->path->as_ident()) return nullptr;
    return a;
}

}  // namespace

// Invariant: emits nothing; the tokens inside input, one space between each.
std::string FnCompiler::tokens_text(Span input) {
    std::string out;
    std::string_view text = c_.sources[src_].text();
    for (const Token& t : c_.tokens(src_)) {
        // A token must lie wholly inside input, so one that straddles either edge is dropped. The
        // original spacing is lost: `a+b` comes out as `a + b`.
        if (t.kind == TokenKind::Eof || t.span.start < input.start || t.span.end > input.end) continue;
        if (!out.empty()) out += ' ';
        out += text.substr(t.span.start, t.span.size());
    }
    return out;
}

// Invariant: each argument runs exactly once, in source order, before any text is built; dst holds the String; false after reporting an error.
bool FnCompiler::format_args(std::span<ast::Expr* const> args, Span whole, uint16_t dst, std::string_view prefix) {
    // Works in stages: get the format text, parse it, evaluate the arguments, match placeholders
    // to registers, reject leftovers, then fill consecutive slots and join them. A failure in the
    // matching stage comes after argument code has been emitted, so callers must stop on false and
    // not use dst.
    if (args.empty()) {
        error(whole, "expected format specifier");
        return false;
    }
    const ast::Expr* fmt_expr = args[0];
    std::string_view text;
    std::string evaluated;  // a constant format string; the pieces point into it
    // A string literal is used directly. Anything else has to fold to a string at compile time,
    // because the pieces must be known before code for them can be emitted.
    if (fmt_expr->kind == K::Lit && static_cast<const ast::LitExpr*>(fmt_expr)->lit.kind == ast::Literal::Kind::String) {
        text = static_cast<const ast::LitExpr*>(fmt_expr)->lit.text;
    } else {
        ConstEvaluator eval(c_, scope_, src_);
        eval.is_runtime_local = [this](std::string_view name) { return local(name) != nullptr; };
        auto v = eval.eval(*fmt_expr);
        if (!v || !v->string()) {
            error(fmt_expr->span, "format string must be a string literal or a constant string");
            return false;
        }
        evaluated = std::move(*std::get_if<std::string>(&v->v));
        text = evaluated;
    }
    auto pieces = parse_format_string(text);
    if (!pieces) {
        error(fmt_expr->span, pieces.error());
        return false;
    }
    struct Arg {
        const ast::Expr* expr;
        std::string_view name;
        uint16_t reg = 0;
        bool used = false;
    };
    std::vector<Arg> positional, named;
    // args[0] is the format string, so positional index 0 is args[1].
    for (size_t i = 1; i < args.size(); ++i) {
        if (const auto* a = named_arg(args[i])) {
            named.push_back({a->value, static_cast<const ast::PathExpr*>(a->target)->path->as_ident()->name});
        } else {
            // Once a named argument has been seen, a later plain one is refused: `"{x} {}", x = 1,
            // y` fails at `y`.
            if (!named.empty()) {
                error(args[i]->span, "unnamed positional arguments must come before named ones");
                return false;
            }
            positional.push_back({args[i], {}});
        }
    }
    // Every argument is evaluated once, in order, before the text is built.
    for (Arg& a : positional) a.reg = operand(*a.expr);
    for (Arg& a : named) a.reg = operand(*a.expr);
    // Counts only the `{}` placeholders; an explicit index does not advance it. With `{} {1} {}`
    // the registers used are those of arguments 0, 1 and 1.
    size_t next = 0;
    // Holds pointers into pieces, which must therefore stay alive and unchanged until the emit
    // loop is done. The register stays 0 for text pieces and is not read for them.
    std::vector<std::pair<const FormatPiece*, uint16_t>> parts;
    for (const FormatPiece& p : *pieces) {
        uint16_t reg = 0;
        switch (p.ref) {
            case FormatPiece::Ref::Text: break;
            case FormatPiece::Ref::Next:
            case FormatPiece::Ref::Index: {
                size_t i = p.ref == FormatPiece::Ref::Next ? next++ : p.index;
                if (i >= positional.size()) {
                    error(fmt_expr->span, fmt::format("missing positional argument #{}", i));
                    return false;
                }
                positional[i].used = true;
                reg = positional[i].reg;
                break;
            }
            case FormatPiece::Ref::Name: {
                // Lookup order matters: a named argument hides a local of the same name, and a
                // local hides a constant.
                auto it = std::find_if(named.begin(), named.end(), [&](const Arg& a) { return a.name == p.name; });
                if (it != named.end()) {
                    it->used = true;
                    reg = it->reg;
                } else if (const Local* l = local(p.name)) {
                    reg = l->reg;
                } else if (Resolved r = c_.lookup(scope_, p.name);
                           r.kind == Resolved::Kind::Def && r.def->kind == DefKind::Const) {
                    // A constant of that name, as the plain expression `{name}` would see it.
                    reg = temp();
                    inline_const(r.def, reg, fmt_expr->span);
                } else {
                    error(fmt_expr->span, fmt::format("No local variable `{}`", p.name));
                    return false;
                }
                break;
            }
        }
        parts.emplace_back(&p, reg);
    }
    // Extra arguments are errors, not ignored: `"{}", a, b` is rejected at `b`. Checking stops at
    // the first leftover, positional ones before named ones.
    for (const Arg& a : positional)
        if (!a.used) {
            error(a.expr->span, "unused positional argument");
            return false;
        }
    for (const Arg& a : named)
        if (!a.used) {
            error(a.expr->span, fmt::format("unused named argument `{}`", a.name));
            return false;
        }
    // One slot per piece plus one for a prefix, and at least one so that an empty format string
    // still yields an empty string. For example, a prefix with `x = {}` needs three slots: prefix,
    // `x = ` and the value.
    size_t count = parts.size() + (prefix.empty() ? 0 : 1);
    if (count == 0) count = 1;
    // The slots must be consecutive, since Template is given only the first register and a count.
    uint16_t first = temps(count);
    uint16_t slot = first;
    at(whole);
    if (!prefix.empty() || parts.empty())
        f_.emit(Op::LoadStr, slot++, 0, 0, static_cast<int32_t>(c_.out->string(prefix)));
    for (const auto& [p, reg] : parts) {
        // A placeholder without a spec is copied as the raw value and becomes text only in
        // Template; one with a spec is already formatted when it reaches its slot.
        if (p->ref == FormatPiece::Ref::Text)
            f_.emit(Op::LoadStr, slot, 0, 0, static_cast<int32_t>(c_.out->string(p->text)));
        else if (p->spec)
            f_.emit(Op::Format, slot, reg, 0, static_cast<int32_t>(c_.out->format_spec(*p->spec)));
        else
            f_.emit(Op::Move, slot, reg);
        ++slot;
    }
    // A single piece of fixed text is already a string, so a move is enough. A lone `{}` must not
    // take this shortcut, because its slot holds the unconverted value and dst has to be a String.
    if (count == 1 && parts.size() <= 1 && (parts.empty() || parts[0].first->ref == FormatPiece::Ref::Text)) {
        f_.emit(Op::Move, dst, first);
        return true;
    }
    f_.emit(Op::Template, dst, first, static_cast<uint16_t>(count));
    return true;
}

// Invariant: the parts land in consecutive slots in order (an empty template is one empty string); dst holds the joined String.
void FnCompiler::template_expr(const ast::TemplateExpr& e, uint16_t dst) {
    // Reserves one slot even without parts, matching the count of at least 1 passed to Template
    // below.
    uint16_t first = temps(std::max<size_t>(e.parts.size(), 1));
    if (e.parts.empty()) f_.emit(Op::LoadStr, first, 0, 0, static_cast<int32_t>(c_.out->string("")));
    for (size_t i = 0; i < e.parts.size(); ++i) {
        auto slot = static_cast<uint16_t>(first + i);
        // Each expression is compiled straight into its own slot, so no copy is needed and
        // evaluation follows the order of the parts.
        if (e.parts[i].expr) expr(*e.parts[i].expr, slot);
        else f_.emit(Op::LoadStr, slot, 0, 0, static_cast<int32_t>(c_.out->string(e.parts[i].text)));
    }
    at(e.span);
    f_.emit(Op::Template, dst, first, static_cast<uint16_t>(std::max<size_t>(e.parts.size(), 1)));
}

// Invariant: each side runs once; when the check holds control falls through with unit in dst, else it panics with both sides' Debug text.
void FnCompiler::assert_eq(const ast::MacroExpr& e, uint16_t dst, bool equal) {
    if (e.args.size() < 2) {
        error(e.span, fmt::format("Expected two arguments to `{}`", equal ? "assert_eq!" : "assert_ne!"));
        return;
    }
    // Both registers are read twice, by the comparison and again by the Format instructions on the
    // failure path, so neither side is evaluated a second time.
    uint16_t l = operand(*e.args[0]);
    uint16_t r = operand(*e.args[1]);
    uint16_t t = temp();
    at(e.span);
    f_.emit(equal ? Op::Eq : Op::Neq, t, l, r);
    Label ok = f_.label();
    f_.emit_jump(Op::JumpIfTrue, ok, t);
    std::string head = equal ? "assertion failed (left == right):" : "assertion failed (left != right):";
    // Five consecutive slots for Template: the heading, `left: ` label, left value, `right: `
    // label, right value. The count of 5 below must change with this layout.
    uint16_t parts = temps(5);
    if (e.args.size() > 2) {
        // The custom message is joined to the heading and lands in the first slot as one string.
        // This code sits after the jump, so the message arguments run only when the check fails.
        if (!format_args(e.args.subspan(2), e.span, parts, head + " ")) return;
    } else {
        f_.emit(Op::LoadStr, parts, 0, 0, static_cast<int32_t>(c_.out->string(head)));
    }
    FormatSpec dbg;
    dbg.type = FormatSpec::Type::Debug;
    auto spec = static_cast<int32_t>(c_.out->format_spec(dbg));
    f_.emit(Op::LoadStr, static_cast<uint16_t>(parts + 1), 0, 0, static_cast<int32_t>(c_.out->string("\nleft: ")));
    f_.emit(Op::Format, static_cast<uint16_t>(parts + 2), l, 0, spec);
    f_.emit(Op::LoadStr, static_cast<uint16_t>(parts + 3), 0, 0, static_cast<int32_t>(c_.out->string("\nright: ")));
    f_.emit(Op::Format, static_cast<uint16_t>(parts + 4), r, 0, spec);
    // The register that held the comparison result is reused for the text; the jump has already
    // consumed it.
    f_.emit(Op::Template, t, parts, 5);
    f_.emit(Op::Panic, t);
    f_.bind(ok);
    f_.emit(Op::LoadUnit, dst);
}

// Invariant: dst holds the macro's value (unit for assert!, print! and println!); an unknown macro is an error.
void FnCompiler::macro(const ast::MacroExpr& e, uint16_t dst) {
    // Only the last segment decides, so any path ending in `println` is handled as `println`.
    std::string_view name = macro_name(*e.path);
    auto call_io = [&](std::string_view fn) {
        uint16_t t = temp();
        // The finished text in t is the call's single argument. If formatting fails, the error is
        // already reported and no call is emitted.
        if (!format_args(e.args, e.span, t)) return;
        at(e.span);
        f_.emit(Op::Call, dst, t, 1, static_cast<int32_t>(c_.out->call_site(hash_path({"std", "io", fn}))));
    };
    if (name == "println") return call_io("println");
    if (name == "print") return call_io("print");
    if (name == "format") {
        // The result can be ignored because nothing is emitted after it.
        format_args(e.args, e.span, dst);
        return;
    }
    if (name == "panic") {
        uint16_t t = temp();
        if (!format_args(e.args, e.span, t)) return;
        at(e.span);
        // dst is left unwritten, as control does not continue past the panic.
        f_.emit(Op::Panic, t);
        return;
    }
    if (name == "assert") {
        if (e.args.empty()) {
            error(e.span, "Expected a condition to `assert!`");
            return;
        }
        uint16_t c = operand(*e.args[0]);
        Label ok = f_.label();
        at(e.span);
        f_.emit_jump(Op::JumpIfTrue, ok, c);
        uint16_t msg = temp();
        // Message code is emitted after the jump, so its arguments are evaluated only when the
        // condition is false.
        if (e.args.size() > 1) {
            if (!format_args(e.args.subspan(1), e.span, msg, "assertion failed: ")) return;
        } else {
            // Without a message the condition's own source is quoted: `assert!(x>0)` panics with
            // `assertion failed: x > 0`.
            std::string text = "assertion failed: " + tokens_text(e.args[0]->span);
            f_.emit(Op::LoadStr, msg, 0, 0, static_cast<int32_t>(c_.out->string(text)));
        }
        f_.emit(Op::Panic, msg);
        f_.bind(ok);
        f_.emit(Op::LoadUnit, dst);
        return;
    }
    if (name == "assert_eq") return assert_eq(e, dst, true);
    if (name == "assert_ne") return assert_eq(e, dst, false);
    if (name == "dbg") {
        // The arguments go into consecutive registers because the call takes a first register and
        // a count; dst receives the call's result.
        uint16_t first = temps(e.args.size());
        args_into(e.args, first);
        at(e.span);
        f_.emit(Op::Call, dst, first, static_cast<uint16_t>(e.args.size()),
                static_cast<int32_t>(c_.out->call_site(hash_path({"std", "io", "dbg"}))));
        return;
    }
    if (name == "stringify") {
        // Works on the source tokens alone, so the input is never evaluated.
        f_.emit(Op::LoadStr, dst, 0, 0, static_cast<int32_t>(c_.out->string(tokens_text(e.input))));
        return;
    }
    if (name == "file") {
        f_.emit(Op::LoadStr, dst, 0, 0, static_cast<int32_t>(c_.out->string(c_.sources[src_].name())));
        return;
    }
    if (name == "line") {
        // Uses the start of the macro's span, so an invocation spread over several lines reports
        // its first one.
        f_.emit(Op::LoadInt, dst, 0, 0, static_cast<int32_t>(c_.sources[src_].line_of(e.span.start) + 1));
        return;
    }
    // Reached only when no name above matched, since each of those branches returns. The message
    // shows the whole path, not just the last segment that was compared.
    error(e.path->span, fmt::format("Missing macro {}", tokens_text(e.path->span)));
}

}  // namespace rune::compiler
