/*
 * Lexes short sources and compares the tokens, flattened to one line of text, with a table of
 * expected lines. A small holder lexes in its constructor and keeps the source beside the tokens,
 * because a token carries only a kind and a span, and its spelling has to be cut out of the source
 * text. Well-formed inputs must give no diagnostic at all as well as the right tokens. Broken
 * inputs are judged by their first message and by the end token that must still close the list.
 */
#include <gtest/gtest.h>

#include "rune/lexer.h"

namespace {

using rune::TokenKind;

struct Lexed {
    rune::Sources sources;
    rune::Diagnostics diagnostics;
    std::vector<rune::Token> tokens;
    explicit Lexed(std::string text) {
        sources.add(rune::Source("t.rn", std::move(text)));
        // The 0 is the id of the only source added, the same one that sources[0] reads back.
        tokens = rune::lex(sources[0], 0, diagnostics);
    }
    // Kinds and spellings, as "Kind:text" joined by spaces (Eof left out).
    std::string summary() const {
        std::string out;
        for (const auto& t : tokens) {
            if (t.kind == TokenKind::Eof) break;
            if (!out.empty()) out += ' ';
            // The left half comes from the token's kind and the right half from its span, so a
            // wrong kind and a wrong span both show. For `1.max(2)` the dot gives `.:.`, which
            // proves that it was not taken into the number.
            out += std::string(rune::token_text(t.kind)) + ":" +
                   std::string(sources[0].text().substr(t.span.start, t.span.size()));
        }
        return out;
    }
    std::string first_error() const { return diagnostics.empty() ? "" : diagnostics.list()[0].message; }
};

TEST(RuneLexer, TokenForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"1_000 0xff_u8 0b1010 0o17 2.5e-3 1e+5 3. 3f64", "number literal:1_000 number literal:0xff_u8 number literal:0b1010 "
                                                          "number literal:0o17 number literal:2.5e-3 number literal:1e+5 "
                                                          "number literal:3. number literal:3f64"},
        {"1.max(2)", "number literal:1 .:. identifier:max (:( number literal:2 ):)"},
        {"0..10", "number literal:0 ..:.. number literal:10"},
        {"1E5", "number literal:1E5"},
        {"'a' '今' '\\n' '\\u{1F600}' 'outer b'a' b'\\xff'",
         "char literal:'a' char literal:'今' char literal:'\\n' char literal:'\\u{1F600}' label:'outer "
         "byte literal:b'a' byte literal:b'\\xff'"},
        {"\"a\\\"b\" b\"x\"", "string literal:\"a\\\"b\" byte string literal:b\"x\""},
        {"r\"x\"", "identifier:r string literal:\"x\""},
        {"a<<=b>>=c..=d=>e->f::g", "identifier:a <<=:<<= identifier:b >>=:>>= identifier:c ..=:..= identifier:d =>:=> "
                                   "identifier:e ->:-> identifier:f ::::: identifier:g"},
        {"_ _x héllo Self self default", "_:_ identifier:_x identifier:héllo Self:Self self:self default:default"},
        {"// line\n/* block /* not nested */ x", "identifier:x"},
        {"/// outer\n//! inner\n//// plain\n/** block doc */ /*** plain */ /**/", 
         "doc comment:/// outer inner doc comment://! inner doc comment:/** block doc */"},
        {"#!/usr/bin/env rune\nfn", "fn:fn"},
        {"#![doc]", "#:# !:! [:[ identifier:doc ]:]"},
        // A byte-order mark at the very start is passed over, also before a shebang line.
        {"\xEF\xBB\xBF" "fn main", "fn:fn identifier:main"},
        {"\xEF\xBB\xBF" "#!/usr/bin/env rune\nfn", "fn:fn"},
    };
    for (const auto& [input, expected] : cases) {
        Lexed l(input);
        EXPECT_TRUE(l.diagnostics.empty()) << input << ": " << l.first_error();
        EXPECT_EQ(l.summary(), expected) << input;
    }
}

// The lexer has to track braces inside `${`: the `}` that closes `{b}` is an ordinary brace token,
// and only the next one ends the interpolation and returns to template text. The inner template
// goes through the same states while the outer one is still open.
TEST(RuneLexer, TemplatesNest) {
    Lexed l("`a ${ {b} } c ${ `d ${e}` }`");
    EXPECT_TRUE(l.diagnostics.empty());
    EXPECT_EQ(l.summary(),
              "template string:` template string:a  `${`:${ {:{ identifier:b }:} `}`:} template string: c  `${`:${ "
              "template string:` template string:d  `${`:${ identifier:e `}`:} template string end:` `}`:} "
              "template string end:`");
}

TEST(RuneLexer, Errors) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc", "Unterminated string literal"},
        {"/* open", "Expected multiline comment to be terminated with a `*/`"},
        {"`abc ${x", "Unterminated template string"},
        {"'Outer", "Expected character literal to be closed"},
        {"a \xff b", "Invalid UTF-8 in source"},
        {"\xc3", "Invalid UTF-8 in source"},
        {"a ¤ b", "Unexpected character `¤`"},
        {"fn \xEF\xBB\xBF" "main", "Unexpected byte-order mark U+FEFF"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "fn", "Unexpected byte-order mark U+FEFF"},
    };
    for (const auto& [input, expected] : cases) {
        Lexed l(input);
        EXPECT_EQ(l.first_error(), expected) << input;
        // The end token must come even after an error, so that a reader of the list has a place to
        // stop. The byte-order mark cases show that one is passed over at offset 0 only: a second
        // one right behind it is already an error.
        EXPECT_EQ(l.tokens.back().kind, TokenKind::Eof);
    }
}

}  // namespace
