#pragma once
// The tokens of Rune. Keywords are recognised by the lexer, so an identifier token is never
// a reserved word.
#include <cstdint>
#include <string_view>

#include "rune/source.h"

namespace rune {

// X(name, text): punctuation and keywords have their spelling as text.
#define RUNE_PUNCT_TOKENS(X)                                                                      \
    X(LParen, "(") X(RParen, ")") X(LBracket, "[") X(RBracket, "]") X(LBrace, "{") X(RBrace, "}") \
    X(Comma, ",") X(Colon, ":") X(ColonColon, "::") X(Semi, ";") X(Dot, ".") X(DotDot, "..")      \
    X(DotDotEq, "..=") X(Eq, "=") X(EqEq, "==") X(Ne, "!=") X(Lt, "<") X(Le, "<=") X(Gt, ">")      \
    X(Ge, ">=") X(Plus, "+") X(PlusEq, "+=") X(Minus, "-") X(MinusEq, "-=") X(Star, "*")           \
    X(StarEq, "*=") X(Slash, "/") X(SlashEq, "/=") X(Percent, "%") X(PercentEq, "%=") X(Amp, "&")  \
    X(AmpEq, "&=") X(AmpAmp, "&&") X(Pipe, "|") X(PipeEq, "|=") X(PipePipe, "||") X(Caret, "^")    \
    X(CaretEq, "^=") X(Shl, "<<") X(ShlEq, "<<=") X(Shr, ">>") X(ShrEq, ">>=") X(Bang, "!")        \
    X(Question, "?") X(Pound, "#") X(FatArrow, "=>") X(Arrow, "->") X(At, "@") X(Dollar, "$")      \
    X(Tilde, "~") X(Underscore, "_")

#define RUNE_KEYWORD_TOKENS(X)                                                                     \
    X(KwAbstract, "abstract") X(KwAlignof, "alignof") X(KwAs, "as") X(KwAsync, "async")             \
    X(KwAwait, "await") X(KwBecome, "become") X(KwBreak, "break") X(KwConst, "const")               \
    X(KwContinue, "continue") X(KwCrate, "crate") X(KwDefault, "default") X(KwDo, "do")             \
    X(KwElse, "else") X(KwEnum, "enum") X(KwExtern, "extern") X(KwFalse, "false") X(KwFinal, "final") \
    X(KwFn, "fn") X(KwFor, "for") X(KwIf, "if") X(KwImpl, "impl") X(KwIn, "in") X(KwIs, "is")       \
    X(KwLet, "let") X(KwLoop, "loop") X(KwMacro, "macro") X(KwMatch, "match") X(KwMod, "mod")       \
    X(KwMove, "move") X(KwMut, "mut") X(KwNot, "not") X(KwOffsetof, "offsetof")                    \
    X(KwOverride, "override") X(KwPriv, "priv") X(KwProc, "proc") X(KwPub, "pub") X(KwPure, "pure") \
    X(KwRef, "ref") X(KwReturn, "return") X(KwSelect, "select") X(KwSelfType, "Self")              \
    X(KwSelfValue, "self") X(KwSizeof, "sizeof") X(KwStatic, "static") X(KwStruct, "struct")        \
    X(KwSuper, "super") X(KwTrue, "true") X(KwTypeof, "typeof") X(KwUnsafe, "unsafe") X(KwUse, "use") \
    X(KwVirtual, "virtual") X(KwWhile, "while") X(KwYield, "yield")

// Tokens whose text varies. Templates arrive as TemplateStart, then text pieces and
// `${ tokens }` groups, then TemplateEnd. Doc comments arrive whole; the parser reads them as
// `#[doc = "..."]` (outer) or `#![doc = "..."]` (inner) attributes.
#define RUNE_OTHER_TOKENS(X)                                                                      \
    X(Ident, "identifier") X(Number, "number literal") X(Char, "char literal")                    \
    X(Byte, "byte literal") X(Str, "string literal") X(ByteStr, "byte string literal")             \
    X(Label, "label") X(TemplateStart, "template string") X(TemplateText, "template string")       \
    X(TemplateExprOpen, "`${`") X(TemplateExprClose, "`}`") X(TemplateEnd, "template string end")  \
    X(DocOuter, "doc comment") X(DocInner, "inner doc comment") X(Error, "invalid token")           \
    X(Eof, "end of file")

enum class TokenKind : uint8_t {
#define RUNE_TOKEN_ENUM(name, text) name,
    RUNE_PUNCT_TOKENS(RUNE_TOKEN_ENUM) RUNE_KEYWORD_TOKENS(RUNE_TOKEN_ENUM) RUNE_OTHER_TOKENS(RUNE_TOKEN_ENUM)
#undef RUNE_TOKEN_ENUM
};

struct Token {
    TokenKind kind = TokenKind::Eof;
    // Set on a string, char or template token that the source ends inside of, and on the end
    // of a source that such a token or a comment ran into; the lexer has reported it already.
    bool unterminated = false;
    Span span;
};

// The spelling of a punctuation or keyword token ("::", "fn"); a class name otherwise.
std::string_view token_text(TokenKind kind);
// How messages name a token: "`;`", "`fn` keyword", "identifier", "end of file".
std::string describe(TokenKind kind);
bool is_keyword(TokenKind kind);
// The keyword spelled `word`, or Ident.
TokenKind keyword_kind(std::string_view word);

}  // namespace rune
