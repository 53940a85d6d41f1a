/*
 * Turns a source into a syntax tree: the constructor lexes it whole, and the parse methods then
 * walk the token list with one cursor. A syntax error is reported once and thrown as Bail; the
 * file loop catches it, skips to a likely item start and goes on, so items already read are kept.
 * Going over the nesting limit instead silences further messages and moves the cursor to the end.
 * The cursor relies on the token list ending in an Eof token, which it never passes.
 */
#include "rune/parser.h"

#include <fmt/format.h>

#include "rune/lexer.h"
#include "rune/parser_impl.h"

namespace rune {
namespace detail {

namespace {

// Template delimiters count as brackets, so recovery does not stop at a `;` inside a template's
// expression.
bool is_open(TokenKind k) {
    return k == TokenKind::LParen || k == TokenKind::LBracket || k == TokenKind::LBrace || k == TokenKind::TemplateStart ||
           k == TokenKind::TemplateExprOpen;
}
bool is_close(TokenKind k) {
    return k == TokenKind::RParen || k == TokenKind::RBracket || k == TokenKind::RBrace || k == TokenKind::TemplateEnd ||
           k == TokenKind::TemplateExprClose;
}

}  // namespace

Parser::Parser(const Source& source, SourceId id, Diagnostics& diagnostics, Arena& arena)
    : source_(source), id_(id), diagnostics_(diagnostics), arena_(arena), tokens_(lex(source, id, diagnostics)) {}

const Token& Parser::peek(size_t n) const {
    const size_t i = pos_ + n;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token& Parser::bump() {
    const Token& t = tokens_[pos_];
    // Eof is never passed, so callers may bump at the end and still see Eof.
    if (t.kind != TokenKind::Eof) {
        ++pos_;
        prev_end_ = t.span.end;
    }
    return t;
}

bool Parser::eat(TokenKind k) {
    if (!at(k)) return false;
    bump();
    return true;
}

const Token& Parser::expect(TokenKind k) {
    if (!at(k)) fail_expected(describe(k));
    return bump();
}

void Parser::report(Span span, std::string message) {
    // Errors in a row at the same start give one message. The initial UINT32_MAX matches no
    // offset, because parse_file refuses sources that long.
    if (aborted_ || span.start == last_error_start_) return;
    last_error_start_ = span.start;
    diagnostics_.error(id_, span, std::move(message));
}

void Parser::warn(Span span, std::string message) {
    if (!aborted_) diagnostics_.warning(id_, span, std::move(message));
}

void Parser::fail(Span span, std::string message) {
    report(span, std::move(message));
    throw Bail{};
}

void Parser::fail_expected(std::string_view what) {
    const Token& t = peek();
    // Lexer errors were reported where they happened; a second message on the same token
    // would only repeat them.
    if (t.unterminated) throw Bail{};
    if (t.kind == TokenKind::Eof) fail(t.span, "Unexpected end of file");
    fail(t.span, fmt::format("Expected {} but got {}", what, describe(t.kind)));
}

Parser::Depth::Depth(Parser& p) : parser(p) {
    // Throws before the increment: the destructor does not run for a Depth whose constructor
    // threw, so the count stays balanced.
    if (p.depth_ >= kMaxNesting) {
        p.report(p.peek().span, fmt::format("Nesting is too deep, at most {} levels are supported", kMaxNesting));
        // Set after the report, which would otherwise be dropped. With the cursor on Eof, loops
        // that run until Eof end too.
        p.aborted_ = true;
        p.pos_ = p.tokens_.size() - 1;
        throw Bail{};
    }
    ++p.depth_;
}

// In `f(a b); g();` the error is at `b`: it is skipped, then the stray `)`, then the `;`, and
// parsing resumes at `g`.
void Parser::recover_statement() {
    uint32_t depth = 0;
    while (!at(TokenKind::Eof)) {
        const TokenKind k = kind();
        if (is_open(k)) {
            ++depth;
        } else if (is_close(k)) {
            if (depth == 0) {
                if (k != TokenKind::RParen && k != TokenKind::RBracket) return;
                bump();  // a stray closer of a group the error left behind
                continue;
            }
            --depth;
        } else if (k == TokenKind::Semi && depth == 0) {
            bump();
            return;
        }
        bump();
    }
}

void Parser::recover_item() {
    uint32_t depth = 0;
    while (!at(TokenKind::Eof)) {
        const TokenKind k = kind();
        // Asked only at depth 0, so an `fn` inside a skipped block is not taken for the next item.
        // This can return without moving at all.
        if (depth == 0 && at_item_start()) return;
        if (is_open(k)) {
            ++depth;
        } else if (is_close(k)) {
            if (depth == 0) {
                if (k == TokenKind::RBrace) return;
            } else {
                --depth;
            }
        }
        bump();
    }
}

File* Parser::parse_file() {
    auto* file = node<File>();
    List<Attribute> attrs(attrs_);
    parse_inner_attributes(attrs);
    file->attrs = attrs.finish(arena_);
    List<Item*> items(items_);
    while (!at(TokenKind::Eof)) {
        const size_t before = pos_;
        try {
            if (at(TokenKind::RBrace)) fail(peek().span, fmt::format("Expected end of file, but got {}", describe(kind())));
            std::span<Attribute> outer = parse_outer_attributes();
            if (Item* item = parse_item(outer, true)) items.push(item);
        } catch (const Bail&) {
            // Items finished before the nesting limit was hit stay in the tree.
            if (aborted_) break;
            recover_item();
            // Guarantees progress. For a stray `}` before `fn f() {}`, recovery stops at the brace
            // at once; without this bump the loop would report it forever.
            if (pos_ == before || at(TokenKind::RBrace)) bump();
        }
    }
    file->items = items.finish(arena_);
    file->span = {0, static_cast<uint32_t>(source_.text().size())};
    return file;
}

}  // namespace detail

Ast parse_file(const Sources& sources, SourceId id, Diagnostics& diagnostics) {
    Ast ast;
    ast.source = id;
    const Source& source = sources[id];
    if (source.text().size() >= UINT32_MAX) {
        diagnostics.error(id, {0, 0}, "Source is too large, at most 4 GiB are supported");
        // An empty file node, so callers get a tree here as well.
        ast.file = ast.arena.make<ast::File>();
        return ast;
    }
    detail::Parser parser(source, id, diagnostics, ast.arena);
    ast.file = parser.parse_file();
    return ast;
}

}  // namespace rune
