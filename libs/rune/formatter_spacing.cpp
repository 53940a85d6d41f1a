/*
 * Decides the blanks between neighbouring tokens in two steps. roles goes once over the whole
 * token list, because whether `-`, `|` or `<` is infix depends on what came before it. gap then
 * answers for one pair at a time from the two kinds and the two roles. It reads roles[i] beside
 * tokens[i], so both vectors must belong to the same list, and i must be at least 1.
 */
#include "rune/formatter_spacing.h"

namespace rune::fmt_spacing {
namespace {

using K = TokenKind;

// Tokens after which an operator is infix: they end an operand.
bool ends_operand(K k) {
    // `}` is absent, so a `*` or `-` right after a block counts as prefix and not as infix.
    switch (k) {
        case K::Ident: case K::Number: case K::Char: case K::Byte: case K::Str: case K::ByteStr:
        case K::TemplateEnd: case K::RParen: case K::RBracket: case K::Question: case K::KwTrue:
        case K::KwFalse: case K::KwSelfValue: return true;
        default: return false;
    }
}

// Infix wherever they appear.
bool always_binary(K k) {
    switch (k) {
        case K::Eq: case K::EqEq: case K::Ne: case K::Le: case K::Ge: case K::PlusEq: case K::MinusEq:
        case K::StarEq: case K::SlashEq: case K::PercentEq: case K::AmpEq: case K::PipeEq: case K::CaretEq:
        case K::ShlEq: case K::ShrEq: case K::FatArrow: case K::Arrow: case K::Slash: case K::Percent:
        case K::Caret: case K::Shl: return true;
        default: return false;
    }
}

// Infix after an operand, prefix (or something else) otherwise.
bool maybe_binary(K k) {
    switch (k) {
        case K::Plus: case K::Minus: case K::Star: case K::Amp: case K::AmpAmp: case K::Lt: case K::Gt:
        case K::Shr: case K::Pipe: case K::PipePipe: return true;
        default: return false;
    }
}

// Template pieces and doc comments: what lies inside a template stays as written (its
// text is the string's; a `${ }` group keeps its own spacing), while the code around the
// template is respaced.
bool template_or_doc(K k) {
    switch (k) {
        case K::TemplateStart: case K::TemplateText: case K::TemplateEnd: case K::TemplateExprOpen:
        case K::TemplateExprClose: case K::DocOuter: case K::DocInner: case K::Error: return true;
        default: return false;
    }
}
bool textual_after(K k) { return template_or_doc(k) && k != K::TemplateEnd; }
bool textual_before(K k) { return template_or_doc(k) && k != K::TemplateStart; }

}  // namespace

std::vector<Role> roles(const std::vector<Token>& tokens) {
    std::vector<Role> out(tokens.size(), Role::Other);
    // Number of turbofish `<` still open. In `f::<A<B>>` it goes to 1, then 2, and the `>>` takes
    // both off at once; a `<` without `::` before it never raises it from 0.
    int generic = 0;
    bool in_params = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        K k = tokens[i].kind;
        bool after_operand = i > 0 && ends_operand(tokens[i - 1].kind);
        if (k == K::Lt && i > 0 && tokens[i - 1].kind == K::ColonColon) ++generic;
        else if (generic > 0 && k == K::Lt) ++generic;
        if (generic > 0 && (k == K::Lt || k == K::Gt || k == K::Shr || k == K::Comma)) {
            out[i] = Role::Generic;
            if (k == K::Gt) --generic;
            if (k == K::Shr) generic = std::max(generic - 2, 0);
            continue;
        }
        // Tested before the infix rule, because the closing `|` may follow an operand. In `= |a| a
        // | b` the three pipes become PipeOpen, PipeClose and Binary.
        if (k == K::Pipe && in_params) {
            out[i] = Role::PipeClose;
            in_params = false;
        } else if (always_binary(k) || (maybe_binary(k) && after_operand)) {
            out[i] = Role::Binary;
        } else if (k == K::Pipe) {
            out[i] = Role::PipeOpen;
            in_params = true;
        } else if (k == K::PipePipe) {
            out[i] = Role::PipeClose;  // a closure without parameters
        } else if (k == K::Minus || k == K::Bang || k == K::Star || k == K::Amp) {
            out[i] = Role::Prefix;
        }
    }
    return out;
}

std::string_view gap(const std::vector<Token>& tokens, const std::vector<Role>& roles, size_t i, std::string_view original) {
    K p = tokens[i - 1].kind, n = tokens[i].kind;
    Role rp = roles[i - 1], rn = roles[i];
    const std::string_view keep = original, none = "", one = " ";
    // The first rule that matches wins, so the order of these tests matters: the cases that keep
    // the original gap come before those that would change it.
    if (textual_after(p) || textual_before(n)) return keep;
    if (rp == Role::Generic || rn == Role::Generic || rp == Role::Prefix || rp == Role::PipeOpen ||
        (rn == Role::PipeClose && n == K::Pipe))
        return keep;
    if (n == K::Comma || n == K::Semi || n == K::Question) return none;
    // `(a, )` becomes `(a,)`, while `{a, }` keeps the blank it was written with.
    if (p == K::Comma) return n == K::RParen || n == K::RBracket ? none : n == K::RBrace ? keep : one;
    if (p == K::LParen || p == K::LBracket || n == K::RParen || n == K::RBracket) return none;
    // A call or an index: `f(x)`, `v[0]` (after a keyword, `if (a)`, the space stays).
    if (p == K::Ident && (n == K::LParen || n == K::LBracket)) return none;
    if (p == K::Dot || n == K::Dot || p == K::ColonColon || n == K::ColonColon) return none;
    if (n == K::Colon) return none;
    // Adds a space even where none was written: `|x|x+1` becomes `|x| x + 1`.
    if (p == K::Colon || rp == Role::Binary || rn == Role::Binary || rp == Role::PipeClose) return one;
    // Other pairs only have a run of blanks shortened: `let   x` becomes `let x`, and `if(a)`
    // stays joined.
    return original.empty() ? none : one;
}

}  // namespace rune::fmt_spacing
