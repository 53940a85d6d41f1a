/*
 * Rewrites source text line by line instead of printing a syntax tree: the parser serves only to
 * refuse text with errors, and the tokens' byte spans drive the rest. layout takes each line's
 * indentation from bracket depth, and respace rebuilds a code line with the gaps that fmt_spacing
 * chooses. Spans are offsets into the text they were lexed from, so a token list and its text must
 * be passed together. layout_only compares two texts without the lexer, using a small scanner of
 * its own.
 */
#include "rune/formatter.h"

#include <vector>

#include "base/text.h"
#include "rune/formatter_spacing.h"
#include "rune/lexer.h"
#include "rune/parser.h"

namespace rune {
namespace {

// The `${` of a template counts as a bracket too. Each kind here needs its partner in closes, or
// the depth in layout would drift from there on.
bool opens(TokenKind k) {
    return k == TokenKind::LBrace || k == TokenKind::LParen || k == TokenKind::LBracket ||
           k == TokenKind::TemplateExprOpen;
}
bool closes(TokenKind k) {
    return k == TokenKind::RBrace || k == TokenKind::RParen || k == TokenKind::RBracket ||
           k == TokenKind::TemplateExprClose;
}

// Byte ranges whose line breaks belong to the code: multi-line tokens (strings,
// templates, doc comments) and block comments. Lines starting inside one stay verbatim.
std::vector<std::pair<size_t, size_t>> verbatim_ranges(std::string_view text, const std::vector<Token>& tokens) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t gap = 0;
    auto scan_gap = [&](size_t from, size_t to) {
        // Comments live between tokens; block comments nest.
        for (size_t i = from; i + 1 < to; ++i) {
            if (text[i] == '/' && text[i + 1] == '/') {
                while (i < to && text[i] != '\n') ++i;
            } else if (text[i] == '/' && text[i + 1] == '*') {
                size_t start = i, depth = 0;
                for (; i + 1 < to; ++i) {
                    if (text[i] == '/' && text[i + 1] == '*') ++depth, ++i;
                    else if (text[i] == '*' && text[i + 1] == '/' && --depth == 0) break;
                }
                out.emplace_back(start, i + 2);
                ++i;
            }
        }
    };
    for (const Token& t : tokens) {
        scan_gap(gap, t.span.start);
        // Single-line tokens are recorded as well, but they cross no line start, so layout passes
        // over them. Going gap, token, gap keeps the ranges in ascending order, which layout's
        // forward-only cursor relies on.
        out.emplace_back(t.span.start, t.span.end);
        gap = t.span.end;
    }
    scan_gap(gap, text.size());
    return out;
}

// `\n` is left out because layout has already split the text there. `\r` counts, so trimming turns
// CRLF line ends into LF outside verbatim lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Removes Unicode whitespace and commas.
std::string skeleton(std::string_view text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        size_t start = pos;
        char32_t c = base::decode_utf8(text, pos);
        bool space = c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
                     (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
                     c == 0x3000;
        if (!space && c != ',') out.append(text.substr(start, pos - start));
    }
    return out;
}

std::vector<Token> tokens_of(std::string_view text) {
    Diagnostics diagnostics;
    return lex(Source("fmt.rn", std::string(text)), 0, diagnostics);
}

// The code of one line from `from` to `to` (trimmed), with the blanks between its tokens
// respaced; comments and the gaps around them stay as written.
std::string respace(std::string_view text, const std::vector<Token>& tokens, const std::vector<fmt_spacing::Role>& roles,
                    size_t from, size_t to) {
    std::string out;
    size_t pos = from;
    auto i = static_cast<size_t>(std::lower_bound(tokens.begin(), tokens.end(), from, [](const Token& t, size_t at) {
                                     return t.span.start < at;
                                 }) - tokens.begin());
    for (; i < tokens.size() && tokens[i].span.start < to && tokens[i].kind != TokenKind::Eof; ++i) {
        std::string_view between = text.substr(pos, tokens[i].span.start - pos);
        bool blank = between.find_first_not_of(" \t") == std::string_view::npos;
        // Only blanks between two whole tokens of this line are respaced. `pos > from` leaves out
        // the first token, whose indentation layout writes, and a gap that holds a comment is not
        // blank, so it is copied.
        if (i > 0 && pos == tokens[i - 1].span.end && pos > from && blank) out += fmt_spacing::gap(tokens, roles, i, between);
        else out += between;
        // A token that runs on past this line is cut at `to`; layout copies its remaining lines
        // verbatim.
        size_t end = std::min<size_t>(tokens[i].span.end, to);
        out += text.substr(tokens[i].span.start, end - tokens[i].span.start);
        pos = end;
    }
    out += text.substr(pos, to - pos);
    return out;
}

// The tokens as they read, for the check that formatting changed layout only.
bool same_tokens(std::string_view a, const std::vector<Token>& ta, std::string_view b) {
    std::vector<Token> tb = tokens_of(b);
    if (ta.size() != tb.size()) return false;
    for (size_t i = 0; i < ta.size(); ++i) {
        if (ta[i].kind != tb[i].kind) return false;
        if (a.substr(ta[i].span.start, ta[i].span.end - ta[i].span.start) !=
            b.substr(tb[i].span.start, tb[i].span.end - tb[i].span.start))
            return false;
    }
    return true;
}

std::string layout(std::string_view text, const std::vector<Token>& tokens, bool spacing) {
    auto verbatim = verbatim_ranges(text, tokens);
    std::vector<fmt_spacing::Role> roles = spacing ? fmt_spacing::roles(tokens) : std::vector<fmt_spacing::Role>{};

    std::string out;
    size_t next_token = 0, next_range = 0;
    int depth = 0;
    bool pending_blank = false;
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string_view::npos) end = text.size();
        // Brackets opened before this line set its depth.
        while (next_token < tokens.size() && tokens[next_token].span.start < line) {
            TokenKind k = tokens[next_token++].kind;
            depth += opens(k) ? 1 : closes(k) ? -1 : 0;
        }
        while (next_range < verbatim.size() && verbatim[next_range].second <= line) ++next_range;
        bool inside = next_range < verbatim.size() && verbatim[next_range].first < line;
        std::string_view raw = text.substr(line, end - line);
        if (inside) {
            out += raw;
            out += '\n';
        } else {
            size_t a = 0, b = raw.size();
            while (a < b && is_blank(raw[a])) ++a;
            while (b > a && is_blank(raw[b - 1])) --b;
            if (a == b) {
                // Blank lines are only remembered here and written before the next code line: a
                // run becomes one, and those at the start or end of the text vanish.
                pending_blank = !out.empty();
            } else {
                if (pending_blank) out += '\n';
                pending_blank = false;
                // depth covers brackets of earlier lines only, so a closer that leads this line is
                // taken off here. For a `})` that closes `f({`, depth is 2 and the line gets level
                // 1; just the first closer counts.
                int level = depth;
                if (next_token < tokens.size() && tokens[next_token].span.start == line + a &&
                    closes(tokens[next_token].kind))
                    --level;
                out.append(static_cast<size_t>(std::max(level, 0)) * 4, ' ');
                if (spacing) out += respace(text, tokens, roles, line + a, line + b);
                else out += raw.substr(a, b - a);
                out += '\n';
            }
        }
        line = end + 1;
    }
    if (out.empty()) out.push_back('\n');
    return out;
}

}  // namespace

base::Result<std::string> format_source(std::string_view text) {
    Sources sources;
    SourceId id = sources.add(Source("fmt.rn", std::string(text)));
    Diagnostics diagnostics;
    parse_file(sources, id, diagnostics);
    if (diagnostics.has_errors()) return base::fail("The source does not parse, so it cannot be formatted");
    std::vector<Token> tokens = tokens_of(text);
    std::string spaced = layout(text, tokens, true);
    // Respacing must never join or split tokens; where it would, only re-indent.
    if (same_tokens(text, tokens, spaced)) return spaced;
    return layout(text, tokens, false);
}

std::vector<std::string_view> string_literal_spans(std::string_view t) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < t.size();) {
        if (t.compare(i, 2, "//") == 0) {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (t.compare(i, 2, "/*") == 0) {
            size_t end = t.find("*/", i + 2);
            i = end == std::string_view::npos ? t.size() : end + 2;
        } else if (t[i] == '"') {
            size_t j = i + 1;
            while (j < t.size() && t[j] != '"') j += t[j] == '\\' ? 2 : 1;
            // The escape step above moves two bytes and can carry j past the end of an
            // unterminated literal, so the end is clamped before substr and the next pass use it.
            j = std::min(j + 1, t.size());
            out.push_back(t.substr(i, j - i));
            i = j;
        } else if (t[i] == '\'' && i + 2 < t.size() && (t[i + 2] == '\'' || t[i + 1] == '\\')) {
            if (t[i + 2] == '\'') {
                i += 3;
            } else {
                // For `'\n'` the search starts at the `n`, finds the quote at i + 3 and resumes at
                // i + 4. Without a closing quote just the opening one is skipped.
                size_t end = t.find('\'', i + 2);
                i = end == std::string_view::npos ? i + 1 : end + 1;
            }
        } else {
            ++i;
        }
    }
    return out;
}

bool layout_only(std::string_view before, std::string_view after) {
    // The skeleton also loses blanks and commas inside strings, so `"a b"` and `"ab"` look alike
    // to it; comparing the literals tells them apart. Those vectors hold views, which compare by
    // content and not by address.
    return skeleton(before) == skeleton(after) && string_literal_spans(before) == string_literal_spans(after);
}

base::Result<std::string> format_layout_only(std::string_view text) {
    std::string formatted = TRY(format_source(text));
    if (!layout_only(text, formatted)) return base::fail(std::string(kFormatRefused));
    return formatted;
}

}  // namespace rune
