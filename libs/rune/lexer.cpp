/*
 * Splits source text into tokens in one forward pass over `pos_`, with a stack of modes for
 * template strings. While the top mode is a template, `template_piece` reads raw text; otherwise
 * `skip_trivia` and `token` read ordinary code. A backtick or `${` pushes a mode and its closing
 * counterpart pops it, which lets templates nest inside their own `${ }` groups. Faults are
 * reported to the diagnostics and lexing carries on, so the token list still ends with Eof.
 */
#include "rune/lexer.h"

#include <fmt/format.h>

#include "base/text.h"
#include "rune/unicode_ident.h"
#include "rune/utf8.h"

namespace rune {
namespace {

bool is_ascii_ident_continue(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char32_t kByteOrderMarkPoint = 0xFEFF;

class Lexer {
public:
    // `text_` is taken from the source's text, and `diagnostics_` is a reference, so both
    // arguments have to outlive the lexer.
    Lexer(const Source& source, SourceId id, Diagnostics& diagnostics)
        : text_(source.text()), id_(id), diagnostics_(diagnostics) {}

    std::vector<Token> run() {
        // Roughly one token per five bytes of typical script text.
        tokens_.reserve(text_.size() / 5 + 16);
        // Bad bytes are all reported here, up front, which is why later code steps over them
        // silently.
        if (!base::is_valid_utf8(text_)) report_invalid_utf8();
        // Editors on Windows start UTF-8 files with a byte-order mark; like other compilers,
        // the lexer passes over one there (and a shebang line after it).
        if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
        // `#![` begins an attribute, not a shebang, so it is left for the normal tokens. The
        // newline that ends a shebang line stays in place and is skipped as trivia.
        if (text_.substr(pos_).starts_with("#!") && !text_.substr(pos_).starts_with("#![")) {
            const size_t end = text_.find('\n', pos_);
            pos_ = end == std::string_view::npos ? text_.size() : end;
        }
        while (true) {
            if (!modes_.empty() && modes_.back().is_template) {
                // False means a mode was pushed or popped, so the loop must look at the top of the
                // stack again; true means the text ran out inside the template.
                if (!template_piece()) continue;
                break;
            }
            skip_trivia();
            // Checked after the trivia, because trailing spaces or comments may have used up the
            // rest of the text.
            if (pos_ >= text_.size()) break;
            token();
        }
        // A mode left over means a template never closed. The scan starts at the bottom of the
        // stack and stops at the first template, so several nested open templates give one error,
        // at the outermost backtick.
        if (!modes_.empty()) {
            // Unterminated template: the opening backtick is the one to point at.
            for (const Mode& mode : modes_)
                if (mode.is_template) {
                    error({mode.start, mode.start + 1}, "Unterminated template string");
                    ran_to_end_ = true;
                    break;
                }
        }
        // After a literal or comment that ran to the end, the end of the file is that same
        // fault, already reported.
        tokens_.push_back({TokenKind::Eof, ran_to_end_, {size(), size()}});
        return std::move(tokens_);
    }

private:
    // Entries alternate: a template at the bottom, a `${ }` group above it, perhaps another
    // template above that. A group is pushed just from within template text, and a template just
    // from ordinary code.
    struct Mode {
        bool is_template;
        uint32_t braces;  // open `{` inside a `${ }` group
        uint32_t start;   // where the template began
    };

    uint32_t size() const { return static_cast<uint32_t>(text_.size()); }
    // Gives 0 past the end, so lookahead needs no bounds checks. A real NUL byte looks the same,
    // so loops that must reach the end compare `pos_` with the size instead.
    unsigned char at(size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

    void error(Span span, std::string message) { diagnostics_.error(id_, span, std::move(message)); }

    // The span ends at `pos_`, so callers move past the token before pushing it.
    void push(TokenKind kind, uint32_t start, bool unterminated = false) {
        tokens_.push_back({kind, unterminated, {start, static_cast<uint32_t>(pos_)}});
    }

    void report_invalid_utf8() {
        for (size_t i = 0; i < text_.size();) {
            const Decoded d = decode_at(text_, i);
            if (d.valid) {
                i += d.length;
                continue;
            }
            // Neighbouring invalid bytes are joined into one span, so a stretch of binary data
            // gives one error instead of one for every byte.
            size_t end = i + 1;
            while (end < text_.size() && !decode_at(text_, end).valid) ++end;
            error({static_cast<uint32_t>(i), static_cast<uint32_t>(end)}, "Invalid UTF-8 in source");
            i = end;
        }
    }

    // Doc comments are the exception among trivia: they are pushed as tokens on the way, while
    // plain comments and spaces vanish.
    void skip_trivia() {
        while (pos_ < text_.size()) {
            const unsigned char c = at(pos_);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && at(pos_ + 1) == '/') {
                // `///` and `//!` are doc comments, but a fourth slash, as in a `////////`
                // divider, makes the line a plain comment.
                const bool doc = (at(pos_ + 2) == '/' && at(pos_ + 3) != '/') || at(pos_ + 2) == '!';
                const uint32_t start = static_cast<uint32_t>(pos_);
                const size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end;
                if (doc) push(at(start + 2) == '!' ? TokenKind::DocInner : TokenKind::DocOuter, start);
            } else if (c == '/' && at(pos_ + 1) == '*') {
                block_comment();
            } else if (c >= 0x80) {
                const Decoded d = decode_at(text_, pos_);
                if (!d.valid || !base::is_unicode_space(d.code_point)) return;
                pos_ += d.length;
            } else {
                return;
            }
        }
    }

    void block_comment() {
        const uint32_t start = static_cast<uint32_t>(pos_);
        // `/**/` and `/***` are plain comments; `/**` and `/*!` are doc comments.
        const bool outer = at(pos_ + 2) == '*' && at(pos_ + 3) != '*' && at(pos_ + 3) != '/';
        const bool inner = at(pos_ + 2) == '!';
        const size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
            pos_ = text_.size();
            error({start, start + 2}, "Expected multiline comment to be terminated with a `*/`");
            ran_to_end_ = true;
            return;
        }
        pos_ = end + 2;
        if (outer || inner) push(inner ? TokenKind::DocInner : TokenKind::DocOuter, start);
    }

    // One piece of template text, or the template's end, or a `${` opener. Returns true at
    // the end of the text.
    bool template_piece() {
        const uint32_t start = static_cast<uint32_t>(pos_);
        while (pos_ < text_.size()) {
            const unsigned char c = at(pos_);
            if (c == '\\') {
                // Skips the escaped character too, so an escaped backtick does not end the
                // template and an escaped `$` does not open a group. A backslash at the very end
                // moves `pos_` one past the text, which the clamp after the loop corrects.
                pos_ += 2;
            } else if (c == '`') {
                // Empty stretches produce no text token: a template holding just `${x}` gives
                // start, open, the token for x, close and end.
                if (pos_ > start) push_text(start);
                const uint32_t tick = static_cast<uint32_t>(pos_++);
                push(TokenKind::TemplateEnd, tick);
                modes_.pop_back();
                return false;
            } else if (c == '$' && at(pos_ + 1) == '{') {
                if (pos_ > start) push_text(start);
                const uint32_t open = static_cast<uint32_t>(pos_);
                pos_ += 2;
                push(TokenKind::TemplateExprOpen, open);
                // Ordinary lexing takes over from here until `punct` meets the `}` that matches
                // this opener.
                modes_.push_back({false, 0, open});
                return false;
            } else {
                ++pos_;
            }
        }
        pos_ = std::min(pos_, text_.size());
        if (pos_ > start) push_text(start);
        // The template's mode stays on the stack, which is how `run` knows to report it.
        return true;
    }

    void push_text(uint32_t start) {
        pos_ = std::min(pos_, text_.size());
        push(TokenKind::TemplateText, start);
    }

    void token() {
        const uint32_t start = static_cast<uint32_t>(pos_);
        const unsigned char c = at(pos_);
        if (is_digit(c)) return number(start);
        if (c == '"') return string(start, TokenKind::Str, 1);
        if (c == '\'') return quote(start, TokenKind::Char, 1);
        if (c == '`') {
            ++pos_;
            push(TokenKind::TemplateStart, start);
            modes_.push_back({true, 0, start});
            return;
        }
        // Tested before identifiers, since `b` could also start a name.
        if (c == 'b' && at(pos_ + 1) == '"') return string(start, TokenKind::ByteStr, 2);
        if (c == 'b' && at(pos_ + 1) == '\'') return quote(start, TokenKind::Byte, 2);
        // Setting bit 0x20 folds upper case onto lower: `Q` becomes `q`, and minus `a` gives 16.
        // Characters below `a` wrap to a huge unsigned number and fail the test, so one comparison
        // covers both cases.
        if (c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26u || c >= 0x80) {
            // ASCII characters that reach this point can all start a name, so a failure here means
            // a non-ASCII character that cannot.
            if (identifier(start)) return;
            const Decoded d = decode_at(text_, pos_);
            pos_ += d.length;
            // Invalid bytes were reported once for the whole source.
            if (d.valid) unexpected(start, d.code_point);
            return;
        }
        punct(start, c);
    }

    // `pos_` must already be past the character, as it gives the end of the span.
    void unexpected(uint32_t start, char32_t cp) {
        const Span span{start, static_cast<uint32_t>(pos_)};
        // Quoted, the mark would show as nothing at all.
        if (cp == kByteOrderMarkPoint) return error(span, "Unexpected byte-order mark U+FEFF");
        std::string text;
        base::append_utf8(text, cp);
        error(span, fmt::format("Unexpected character `{}`", text));
    }

    // Returns false without moving `pos_` when the first character cannot start a name, so the
    // caller can decode and report that same character.
    bool identifier(uint32_t start) {
        const Decoded first = decode_at(text_, pos_);
        if (!(first.code_point == '_' || is_xid_start(first.code_point))) return false;
        pos_ += first.length;
        while (pos_ < text_.size()) {
            const unsigned char c = at(pos_);
            if (c < 0x80) {
                if (!is_ascii_ident_continue(c)) break;
                ++pos_;
                continue;
            }
            const Decoded d = decode_at(text_, pos_);
            if (!d.valid || !is_xid_continue(d.code_point)) break;
            pos_ += d.length;
        }
        const std::string_view word = text_.substr(start, pos_ - start);
        // A lone `_` has its own token kind; longer words such as `_x` go through the keyword
        // lookup.
        if (word == "_") {
            push(TokenKind::Underscore, start);
        } else {
            push(keyword_kind(word), start);
        }
        return true;
    }

    void number(uint32_t start) {
        // The extent only: digits, a fraction, an exponent and any trailing letters (a suffix,
        // or garbage the parser reports as a bad literal).
        const unsigned char next = at(pos_ + 1);
        if (at(pos_) == '0' && (next == 'x' || next == 'b' || next == 'o')) {
            // Just the prefix is skipped; the last loop takes the digits. Keeping this apart from
            // the exponent rule makes `0x1e+5` three tokens: `0x1e`, `+` and `5`.
            pos_ += 2;
        } else {
            while (is_digit(at(pos_)) || at(pos_) == '_') ++pos_;
            const unsigned char after = at(pos_ + 1);
            // `1.max(2)` calls a method and `0..10` is a range, so a dot followed by a letter,
            // `_` or another dot is not a decimal point.
            if (at(pos_) == '.' && !(is_ascii_ident_continue(after) && !is_digit(after)) && after != '.' && after < 0x80) {
                ++pos_;
                while (is_digit(at(pos_)) || at(pos_) == '_') ++pos_;
            }
            // An exponent needs a digit, directly or after a sign. In `1e-3` the step of two
            // covers `e-` and the loop takes the 3; in `2em` there is no exponent and `em` is
            // taken as trailing letters.
            if (at(pos_) == 'e' && (is_digit(at(pos_ + 1)) || ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && is_digit(at(pos_ + 2))))) {
                pos_ += 2;
                while (is_digit(at(pos_)) || at(pos_) == '_') ++pos_;
            }
        }
        while (is_ascii_ident_continue(at(pos_))) ++pos_;
        push(TokenKind::Number, start);
    }

    // `prefix` is the length of the opener, 1 for `"` and 2 for `b"`. Newlines get no special
    // treatment, so a literal may span lines.
    void string(uint32_t start, TokenKind kind, uint32_t prefix) {
        pos_ += prefix;
        while (pos_ < text_.size()) {
            const unsigned char c = at(pos_);
            if (c == '\\') {
                pos_ += 2;
            } else if (c == '"') {
                ++pos_;
                push(kind, start);
                return;
            } else {
                ++pos_;
            }
        }
        // Also pulls `pos_` back when a final backslash carried it past the end. The token is
        // still pushed, marked unterminated, and the error covers just the opener instead of the
        // whole remaining text.
        pos_ = text_.size();
        error({start, start + prefix}, "Unterminated string literal");
        ran_to_end_ = true;
        push(kind, start, true);
    }

    // A char or byte literal, or for a plain quote possibly a label.
    void quote(uint32_t start, TokenKind kind, uint32_t prefix) {
        pos_ += prefix;
        const unsigned char c = at(pos_);
        if (c == '\\') {
            // An escape: the literal ends at the next quote on this line.
            size_t end = pos_ + 2;
            while (end < text_.size() && at(end) != '\'' && at(end) != '\n') ++end;
            // The search began after the escaped character, so in `'\''` the middle quote is
            // skipped and the last one closes the literal.
            if (at(end) == '\'') {
                pos_ = end + 1;
                push(kind, start);
                return;
            }
        } else if (pos_ < text_.size() && c != '\n') {
            const Decoded d = decode_at(text_, pos_);
            // One whole code point is decoded first, so a multi-byte character between quotes
            // counts as a single character.
            if (at(pos_ + d.length) == '\'') {
                pos_ += d.length + 1;
                push(kind, start);
                return;
            }
            // Reached when no quote follows the first character, so `'a'` is a char while `'outer`
            // is a label. Labels are made of lower-case ASCII letters and digits, and a byte
            // literal cannot turn into one.
            if (kind == TokenKind::Char && ((c >= 'a' && c <= 'z') || is_digit(c))) {
                while ((at(pos_) >= 'a' && at(pos_) <= 'z') || is_digit(at(pos_))) ++pos_;
                push(TokenKind::Label, start);
                return;
            }
        }
        // Goes back to just after the opener, so the text behind a stray quote is lexed as normal
        // tokens. An unterminated string, by contrast, takes everything up to the end.
        pos_ = start + prefix;
        error({start, start + prefix}, "Expected character literal to be closed");
        push(kind, start, true);
    }

    // Picks the longest operator that fits by looking up to two characters ahead: `>>=` is one
    // token, not `>>` and `=`.
    void punct(uint32_t start, unsigned char c) {
        const unsigned char c1 = at(pos_ + 1), c2 = at(pos_ + 2);
        TokenKind kind;
        uint32_t length = 1;
        const auto pick = [&](TokenKind k, uint32_t n) { kind = k, length = n; };
        switch (c) {
            case '(': pick(TokenKind::LParen, 1); break;
            case ')': pick(TokenKind::RParen, 1); break;
            case '[': pick(TokenKind::LBracket, 1); break;
            case ']': pick(TokenKind::RBracket, 1); break;
            case '{':
                pick(TokenKind::LBrace, 1);
                // The top mode here is a `${ }` group, because template text does not come through
                // `punct`.
                if (!modes_.empty()) ++modes_.back().braces;
                break;
            case '}':
                if (!modes_.empty()) {
                    // In `${ {1} }` the inner `{` raises the count to 1 and the first `}` lowers
                    // it to 0, so the second `}` closes the group. Popping the mode returns `run`
                    // to the template text.
                    if (modes_.back().braces == 0) {
                        ++pos_;
                        push(TokenKind::TemplateExprClose, start);
                        modes_.pop_back();
                        return;
                    }
                    --modes_.back().braces;
                }
                pick(TokenKind::RBrace, 1);
                break;
            case ',': pick(TokenKind::Comma, 1); break;
            case ';': pick(TokenKind::Semi, 1); break;
            case ':': c1 == ':' ? pick(TokenKind::ColonColon, 2) : pick(TokenKind::Colon, 1); break;
            case '.':
                if (c1 == '.')
                    c2 == '=' ? pick(TokenKind::DotDotEq, 3) : pick(TokenKind::DotDot, 2);
                else
                    pick(TokenKind::Dot, 1);
                break;
            case '=':
                c1 == '=' ? pick(TokenKind::EqEq, 2) : c1 == '>' ? pick(TokenKind::FatArrow, 2) : pick(TokenKind::Eq, 1);
                break;
            case '!': c1 == '=' ? pick(TokenKind::Ne, 2) : pick(TokenKind::Bang, 1); break;
            case '<':
                if (c1 == '<')
                    c2 == '=' ? pick(TokenKind::ShlEq, 3) : pick(TokenKind::Shl, 2);
                else
                    c1 == '=' ? pick(TokenKind::Le, 2) : pick(TokenKind::Lt, 1);
                break;
            case '>':
                if (c1 == '>')
                    c2 == '=' ? pick(TokenKind::ShrEq, 3) : pick(TokenKind::Shr, 2);
                else
                    c1 == '=' ? pick(TokenKind::Ge, 2) : pick(TokenKind::Gt, 1);
                break;
            case '+': c1 == '=' ? pick(TokenKind::PlusEq, 2) : pick(TokenKind::Plus, 1); break;
            case '-':
                c1 == '=' ? pick(TokenKind::MinusEq, 2) : c1 == '>' ? pick(TokenKind::Arrow, 2) : pick(TokenKind::Minus, 1);
                break;
            case '*': c1 == '=' ? pick(TokenKind::StarEq, 2) : pick(TokenKind::Star, 1); break;
            case '/': c1 == '=' ? pick(TokenKind::SlashEq, 2) : pick(TokenKind::Slash, 1); break;
            case '%': c1 == '=' ? pick(TokenKind::PercentEq, 2) : pick(TokenKind::Percent, 1); break;
            case '^': c1 == '=' ? pick(TokenKind::CaretEq, 2) : pick(TokenKind::Caret, 1); break;
            case '&':
                c1 == '&' ? pick(TokenKind::AmpAmp, 2) : c1 == '=' ? pick(TokenKind::AmpEq, 2) : pick(TokenKind::Amp, 1);
                break;
            case '|':
                c1 == '|' ? pick(TokenKind::PipePipe, 2) : c1 == '=' ? pick(TokenKind::PipeEq, 2) : pick(TokenKind::Pipe, 1);
                break;
            case '?': pick(TokenKind::Question, 1); break;
            case '#': pick(TokenKind::Pound, 1); break;
            case '@': pick(TokenKind::At, 1); break;
            case '$': pick(TokenKind::Dollar, 1); break;
            case '~': pick(TokenKind::Tilde, 1); break;
            default:
                ++pos_;
                // Bytes from 0x80 up were handled in `token`, so `c` is ASCII here and can serve
                // as a code point directly.
                unexpected(start, c);
                return;
        }
        pos_ += length;
        push(kind, start);
    }

    std::string_view text_;
    SourceId id_;
    Diagnostics& diagnostics_;
    // May briefly pass the end after a trailing backslash, so the loops test with `<` and clamp
    // afterwards.
    size_t pos_ = 0;
    std::vector<Token> tokens_;
    std::vector<Mode> modes_;
    bool ran_to_end_ = false;  // an unterminated literal or comment took the rest of the text
};

}  // namespace

std::vector<Token> lex(const Source& source, SourceId id, Diagnostics& diagnostics) {
    return Lexer(source, id, diagnostics).run();
}

}  // namespace rune
