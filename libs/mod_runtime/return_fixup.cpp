/*
 * Rewrites script text in two passes: a scan collects the places for parentheses, then
 * wrap_return_expressions copies the text with them added, so each recorded position refers to the
 * unchanged input. find_return_expressions drives the scan over a stack of frames. For a code
 * frame it asks code_step about one token at a time and then moves on, leaves the frame or enters
 * a child; return_rule decides whether a `return` opens such a child. Template text is walked in
 * the loop itself, which opens a code frame for each `${`.
 */
#include "mod_runtime/return_fixup.h"

#include <algorithm>

namespace mod_runtime {
namespace {

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The length of the UTF-8 sequence a lead byte announces (never 0, so scanning advances).
size_t utf8_width(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead <= 0xDF) return 2;
    if (lead <= 0xEF) return 3;
    return 4;
}

// After a double quote at `from - 1`: the position after the closing quote, or the end.
size_t skip_string(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size();) {
        // A backslash takes the next byte with it, so an escaped quote does not end the string.
        // After a trailing backslash `i` passes the end, which just ends the loop.
        if (text[i] == '\\')
            i += 2;
        else if (text[i] == '"')
            return i + 1;
        else
            ++i;
    }
    return text.size();
}

size_t skip_block_comment(std::string_view text, size_t from) {
    size_t level = 0;
    for (size_t i = from; i < text.size();) {
        if (text.substr(i, 2) == "/*") {
            ++level;
            i += 2;
        } else if (text.substr(i, 2) == "*/") {
            --level;
            i += 2;
            if (level == 0) return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

// A raw string after its prefix word ends at `q`: the position after the closing quote and
// hashes, `q` when no quote follows the hashes (not a raw string), or the end.
size_t skip_raw_string(std::string_view text, size_t q) {
    size_t hashes = 0;
    while (q + hashes < text.size() && text[q + hashes] == '#') ++hashes;
    if (q + hashes >= text.size() || text[q + hashes] != '"') return q;
    // The closing mark needs as many hashes as the opening one: in r##"a"#b"## it is a quote and
    // two hashes, so the quote with one hash after `a` does not end the string.
    const std::string closing = '"' + std::string(hashes, '#');
    const size_t end = text.find(closing, q + hashes + 1);
    return end == std::string_view::npos ? text.size() : end + closing.size();
}

// A character literal or a label at the quote `p`.
size_t skip_quote(std::string_view text, size_t p) {
    const size_t n = text.size();
    if (p + 1 >= n) return n;
    if (text[p + 1] == '\\') {
        // The search starts behind the backslash and the byte it escapes, so '\'' ends at its last
        // quote. Stopping at a newline too keeps an unclosed literal from swallowing the following
        // lines.
        const size_t end = p + 3 < n ? text.find_first_of("\n'", p + 3) : std::string_view::npos;
        return end == std::string_view::npos ? n : end + 1;
    }
    const size_t w = utf8_width(static_cast<unsigned char>(text[p + 1]));
    // A closing quote right after one whole character makes a literal: for a two-byte character it
    // is at p + 3, and scanning resumes at p + 4. Otherwise this is taken as a label such as 'a,
    // and just the quote is skipped.
    return p + 1 + w < n && text[p + 1 + w] == '\'' ? p + w + 2 : p + 1;
}

// Nested runs (template expressions, returned values, templates inside them) are kept on an
// explicit stack rather than the call stack, so deeply nested input cannot exhaust it.
struct Frame {
    enum class Kind { code, template_string } kind;
    ScanMode mode;
    size_t pos;
    size_t depth = 0;
    size_t open_at = 0;  // a returned value's '(' position
};

// What one step of a code run decided.
struct Step {
    enum class Kind { next, stop, enter } kind;
    size_t pos;
    Frame child{};
};

// `q` is the position just after the word `return`. Any value that does not start with a backtick,
// a bar or the word `match` sends the scan on from `q` in the same frame.
Step return_rule(std::string_view text, size_t q) {
    const size_t n = text.size();
    size_t s = q;
    while (s < n && is_space_byte(text[s])) ++s;
    if (s >= n) return {Step::Kind::next, q};
    const char c = text[s];
    // The byte after the five letters must not continue a word, so a name such as `matches` is not
    // taken for the keyword.
    const bool is_match = text.substr(s, 5) == "match" && (s + 5 == n || !is_word_byte(text[s + 5]));
    if (c != '`' && c != '|' && !is_match) return {Step::Kind::next, q};
    size_t start = s;
    if (c == '|') {
        // The closure's parameter list is stepped over because a comma in it, as in `|a, b| a +
        // b`, would otherwise end the value at depth 0. For `||` the second bar is the very next
        // byte.
        const size_t bar = text.find('|', s + 1);
        start = bar == std::string_view::npos ? n : bar + 1;
    }
    // Scanning begins at `start`, but the opening parenthesis belongs at `s`, in front of a
    // closure's parameters.
    return {Step::Kind::enter, start, Frame{Frame::Kind::code, ScanMode::return_expression, start, 0, s}};
}

// Updates the frame's bracket depth but leaves its position alone; the caller stores the new one
// from the returned step.
Step code_step(std::string_view text, Frame& f) {
    const size_t n = text.size();
    const size_t p = f.pos;
    if (p >= n) return {Step::Kind::stop, p};
    const char b = text[p];
    switch (b) {
        case '(':
        case '[':
        case '{': ++f.depth; return {Step::Kind::next, p + 1};
        case ')':
        case ']':
        case '}':
            // A returned value stops on the bracket without consuming it, since that bracket
            // belongs to the enclosing run, which must still count it or end on it. A template
            // expression does consume its '}', so that the template text resumes behind it.
            if (f.depth == 0 && f.mode == ScanMode::return_expression) return {Step::Kind::stop, p};
            if (f.depth == 0 && f.mode == ScanMode::template_expression && b == '}') return {Step::Kind::stop, p + 1};
            // At depth 0 a stray closing bracket is passed over; lowering the unsigned depth there
            // would wrap it.
            if (f.depth > 0) --f.depth;
            return {Step::Kind::next, p + 1};
        case ',':
        case ';':
            // Separators count only outside brackets: the comma in `return match x { 1 => a, _ =>
            // b };` is at depth 1, so the value runs on to the semicolon.
            if (f.mode == ScanMode::return_expression && f.depth == 0) return {Step::Kind::stop, p};
            return {Step::Kind::next, p + 1};
        case '"': return {Step::Kind::next, skip_string(text, p + 1)};
        case '\'': return {Step::Kind::next, skip_quote(text, p)};
        case '`': return {Step::Kind::enter, p + 1, Frame{Frame::Kind::template_string, f.mode, p + 1}};
        case '/':
            if (p + 1 < n && text[p + 1] == '/') {
                const size_t line_end = text.find('\n', p);
                return {Step::Kind::next, line_end == std::string_view::npos ? n : line_end};
            }
            if (p + 1 < n && text[p + 1] == '*') return {Step::Kind::next, skip_block_comment(text, p)};
            return {Step::Kind::next, p + 1};
        default: break;
    }
    if (!is_word_byte(b)) return {Step::Kind::next, p + 1};
    // Words are read whole, so `return` inside a longer name such as `my_return` does not match.
    size_t q = p;
    while (q < n && is_word_byte(text[q])) ++q;
    const std::string_view word = text.substr(p, q - p);
    if ((word == "r" || word == "br") && q < n && (text[q] == '"' || text[q] == '#'))
        return {Step::Kind::next, skip_raw_string(text, q)};
    if (word == "b" && q < n && text[q] == '"') return {Step::Kind::next, skip_string(text, q + 1)};
    if (word == "return") return return_rule(text, q);
    return {Step::Kind::next, q};
}

}  // namespace

size_t find_return_expressions(std::string_view text, size_t start, ScanMode mode, std::vector<Insertion>& insertions) {
    const size_t n = text.size();
    if (start >= n) return start;
    std::vector<Frame> stack{Frame{Frame::Kind::code, mode, start}};
    while (true) {
        Frame& f = stack.back();
        if (f.kind == Frame::Kind::template_string) {
            size_t i = f.pos;
            // An escaped backtick or `$` is stepped over as a pair, so it neither closes the
            // template nor opens an expression.
            while (i < n && text[i] != '`' && !(text[i] == '$' && i + 1 < n && text[i + 1] == '{'))
                i += text[i] == '\\' ? 2 : 1;
            if (i >= n) {
                // The unterminated template ends the run that holds it.
                stack.pop_back();
                stack.back().pos = n;
            } else if (text[i] == '`') {
                stack.pop_back();
                stack.back().pos = i + 1;
            } else {
                // The position is stored before the push, because growing the vector can
                // invalidate `f`.
                f.pos = i + 2;
                stack.push_back(Frame{Frame::Kind::code, ScanMode::template_expression, i + 2});
            }
            continue;
        }
        Step step = code_step(text, f);
        if (step.kind == Step::Kind::next) {
            f.pos = std::min(step.pos, n);
        } else if (step.kind == Step::Kind::enter) {
            f.pos = step.pos;
            stack.push_back(step.child);
        } else {
            // Copied because popping destroys the frame that `f` refers to.
            const Frame done = f;
            stack.pop_back();
            if (stack.empty()) return step.pos;
            if (done.mode == ScanMode::return_expression) {
                // Both parentheses are recorded once the end is known, so a nested return's pair
                // comes before the pair around it. When the text ends inside the value, the
                // closing one goes at the very end.
                insertions.push_back({done.open_at, '('});
                insertions.push_back({step.pos, ')'});
            }
            stack.back().pos = step.pos;
        }
    }
}

std::optional<std::string> wrap_return_expressions(std::string_view text) {
    std::vector<Insertion> insertions;
    find_return_expressions(text, 0, ScanMode::top, insertions);
    if (insertions.empty()) return std::nullopt;
    // Nested pairs were appended inside out, while the copy loop below needs rising positions.
    // Several ')' may share one position, as when a returned closure itself returns a `match`.
    std::stable_sort(insertions.begin(), insertions.end(), [](const Insertion& a, const Insertion& b) {
        if (a.position != b.position) return a.position < b.position;
        return a.character == ')' && b.character == '(';
    });
    std::string out;
    out.reserve(text.size() + insertions.size());
    size_t copied = 0;
    // For "return `a`;" the insertions are '(' at 7 and ')' at 10, which gives "return (`a`);".
    for (const Insertion& insertion : insertions) {
        out.append(text.substr(copied, insertion.position - copied));
        out += insertion.character;
        copied = insertion.position;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace mod_runtime
