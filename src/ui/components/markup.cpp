/*
 * Turns markup text into a tree of nodes by recursive descent over one shared position. At each
 * level parse gathers text runs, skips comments and reads tags, leaving the rest of an opening tag
 * to read_attributes and an element's content to a nested call of itself, which ends by consuming
 * the matching closing tag. Style text goes aside into the parser's css instead of the tree. The
 * first error ends the whole parse, and since its line comes from the current position, checks run
 * before the position moves on.
 */
#include "ui/components/markup.h"

#include <algorithm>

#include <fmt/format.h>

#include "ui/components/scan.h"

namespace ui::components::markup {
namespace {

using base::fail;

// Must be lower case, because tags are lowered before they are compared with these.
constexpr std::string_view kTextOnlyTags[] = {"text", "chip", "label", "button", "toggle", "heading"};

// Sets next past the code point at pos whether or not it is a space, so callers can also step over
// other characters whole. pos must lie inside the text.
bool is_space_at(std::string_view text, size_t pos, size_t& next) {
    next = pos;
    return ui::components::scan::is_space(ui::components::scan::next_code_point(text, next));
}

void skip_spaces(MarkupParser& p) {
    size_t next = 0;
    while (p.pos < p.source.size() && is_space_at(p.source, p.pos, next)) p.pos = next;
}

// Entity-decoded text with every run of white space made one space, trimmed.
std::string collapse_text(std::string_view raw) {
    // Decoding before splitting puts a character written as an entity under the same white space
    // rule as one typed directly.
    const std::string decoded = decode_entities(raw);
    std::string out;
    for (std::string_view word : ui::components::scan::split_spaces(decoded)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The needle must be lower case: only the text's ASCII letters are folded.
size_t find_ignoring_case(std::string_view text, std::string_view needle, size_t from) {
    // Adding to i instead of subtracting the sizes avoids an unsigned wrap when the needle is
    // longer than the text.
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        bool same = true;
        for (size_t j = 0; same && j < needle.size(); ++j) {
            char c = text[i + j];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            same = c == needle[j];
        }
        if (same) return i;
    }
    return std::string_view::npos;
}

// An attribute-free text element qualifies as well as a bare run, once its own content is folded:
// <label>a<text>b</text></label> ends up as "a b".
bool is_plain_text(const MarkupNode& node) { return node.tag == "text" && node.attrs.empty() && node.children.empty(); }

// A text-only element takes its children's texts as its own.
void fold_text_children(MarkupNode& node) {
    if (std::find(std::begin(kTextOnlyTags), std::end(kTextOnlyTags), node.tag) == std::end(kTextOnlyTags)) return;
    // All or nothing: a single child with another tag or with attributes leaves every child in
    // place.
    if (!std::all_of(node.children.begin(), node.children.end(), is_plain_text)) return;
    for (const MarkupNode& child : node.children) {
        // Runs split by a comment are joined with a space too, so "Save<!-- x -->all" in a button
        // gives "Save all".
        if (!node.text.empty()) node.text += ' ';
        node.text += child.text;
    }
    node.children.clear();
}

// attribute: name ( "=" ( '"' [^"]* '"' | "'" [^']* "'" | [^ \t\n>]* ) )?
base::Result<bool> read_attributes(MarkupParser& p, MarkupNode& node) {
    const std::string_view s = p.source;
    while (true) {
        skip_spaces(p);
        if (p.pos >= s.size()) return fail(error_at(p, fmt::format("<{} is never finished with >", node.tag)));
        // The result tells parse whether content follows: true after "/>", false after ">", with
        // the position past either.
        if (s.substr(p.pos).starts_with("/>")) {
            p.pos += 2;
            return true;
        }
        if (s[p.pos] == '>') {
            ++p.pos;
            return false;
        }
        const size_t start = p.pos;
        size_t next = 0;
        while (p.pos < s.size() && s[p.pos] != '/' && s[p.pos] != '=' && s[p.pos] != '>' && !is_space_at(s, p.pos, next))
            p.pos = next;
        // An empty name means a stray '=' or a '/' without '>'. Without this check the loop would
        // stay at the same position forever.
        if (p.pos == start) return fail(error_at(p, fmt::format("unexpected {} in <{}>", s[p.pos], node.tag)));
        std::string name = ui::components::scan::to_lower(s.substr(start, p.pos - start));
        skip_spaces(p);
        // Stays empty for an attribute without '=', so a bare name is kept with an empty value.
        std::string value;
        if (p.pos < s.size() && s[p.pos] == '=') {
            ++p.pos;
            skip_spaces(p);
            if (p.pos < s.size() && (s[p.pos] == '"' || s[p.pos] == '\'')) {
                // Looks for the same quote character that opened the value, so the other kind, '>'
                // and line feeds may stand inside.
                const size_t close = s.find(s[p.pos], p.pos + 1);
                if (close == std::string_view::npos)
                    return fail(error_at(p, fmt::format("the {} attribute's quote is never closed", name)));
                value = decode_entities(s.substr(p.pos + 1, close - p.pos - 1));
                p.pos = close + 1;
            } else {
                // A slash belongs to an unquoted value: src=a/> gives "a/", and the '>' then ends
                // an opening tag that is not self-closing.
                const size_t value_start = p.pos;
                while (p.pos < s.size() && s[p.pos] != '>' && !is_space_at(s, p.pos, next)) p.pos = next;
                value = decode_entities(s.substr(value_start, p.pos - value_start));
            }
        }
        node.attrs.emplace_back(std::move(name), std::move(value));
    }
}

}  // namespace

std::span<const std::string_view> text_only_tags() { return kTextOnlyTags; }

// Recursive: a parse nests at most kMaxDepth levels.
std::uint64_t held_bytes(const std::vector<MarkupNode>& nodes) {
    std::uint64_t bytes = 0;
    for (const MarkupNode& node : nodes) {
        bytes += sizeof(MarkupNode) + node.tag.size() + node.text.size() + held_bytes(node.children);
        for (const auto& [name, value] : node.attrs)
            bytes += sizeof(decltype(node.attrs)::value_type) + name.size() + value.size();
    }
    return bytes;
}

std::string error_at(const MarkupParser& parser, std::string_view message) {
    // Keeps the iterator range inside the source should the position lie past its end.
    const size_t end = std::min(parser.pos, parser.source.size());
    const auto lines = std::count(parser.source.begin(), parser.source.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    return fmt::format("line {}: {}", lines + 1, message);
}

std::string decode_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\u00A0"}, {"&amp;", "&"},
    };
    std::string out(text);
    if (out.find('&') == std::string::npos) return out;
    // One entity at a time over the whole text, "&amp;" last, so "&amp;lt;" gives "&lt;".
    for (const auto& [entity, replacement] : kEntities) {
        std::string next;
        size_t from = 0;
        // The search resumes behind the entity just replaced, so a pass never rescans its own
        // output.
        for (size_t at; (at = out.find(entity, from)) != std::string::npos; from = at + entity.size()) {
            next.append(out, from, at - from);
            next += replacement;
        }
        // Still zero only when nothing matched, as a match moves it past the entity.
        if (from == 0) continue;
        next.append(out, from);
        out = std::move(next);
    }
    return out;
}

// nodes: ( text | comment | element )* ; element: "<" name attribute* ( "/>" | ">" nodes "</" name ">" )
base::Result<std::vector<MarkupNode>> parse(MarkupParser& p, std::optional<std::string_view> open_tag) {
    std::vector<MarkupNode> nodes;
    const std::string_view s = p.source;
    while (true) {
        // With no further '<' the run extends to the end of the source, so trailing text takes the
        // same path as any other.
        const size_t lt = std::min(s.find('<', p.pos), s.size());
        if (std::string text = collapse_text(s.substr(p.pos, lt - p.pos)); !text.empty())
            nodes.push_back({"text", {}, std::move(text), {}});
        p.pos = lt;
        if (lt == s.size()) {
            if (!open_tag) return nodes;
            return fail(error_at(p, fmt::format("<{}> is never closed", *open_tag)));
        }
        const std::string_view rest = s.substr(p.pos);
        if (rest.starts_with("<!--")) {
            // Starts behind the opening four characters, so their dashes cannot count as part of
            // the end mark.
            const size_t close = s.find("-->", p.pos + 4);
            if (close == std::string_view::npos) return fail(error_at(p, "a comment is never closed"));
            p.pos = close + 3;
            continue;
        }
        if (rest.starts_with("</")) {
            const size_t gt = s.find('>', p.pos + 2);
            if (gt == std::string_view::npos) return fail(error_at(p, "a closing tag has no >"));
            // Lowered like the opening tag's name, so </Row> closes <row>.
            const std::string name = ui::components::scan::to_lower(ui::components::scan::trim(s.substr(p.pos + 2, gt - p.pos - 2)));
            if (!open_tag) return fail(error_at(p, fmt::format("</{}> has no <{}>", name, name)));
            if (name != *open_tag) return fail(error_at(p, fmt::format("</{}> closes <{}>", name, *open_tag)));
            p.pos = gt + 1;
            return nodes;
        }
        const size_t name_length = ui::components::scan::name_length(rest.substr(1));
        if (name_length == 0) return fail(error_at(p, "expected a tag name after <"));
        MarkupNode node;
        node.tag = ui::components::scan::to_lower(rest.substr(1, name_length));
        p.pos += 1 + name_length;
        const bool self_closing = TRY(read_attributes(p, node));
        // The content is taken raw, so markup characters in it are not parsed. The element still
        // gets a node, holding its attributes but no text or children.
        if (node.tag == "style") {
            if (!self_closing) {
                const size_t close = find_ignoring_case(s, "</style>", p.pos);
                if (close == std::string_view::npos) return fail(error_at(p, "<style> is never closed"));
                p.css.append(s.substr(p.pos, close - p.pos));
                p.css += '\n';
                p.pos = close + 8;
            }
        } else if (!self_closing) {
            // Depth counts the elements already open, so 256 nested ones pass and the next fails.
            // Self-closing and style elements do not recurse and are not limited.
            if (p.depth >= kMaxDepth) return fail(error_at(p, fmt::format("<{}> is nested more than {} deep", node.tag, kMaxDepth)));
            ++p.depth;
            // The nested call holds a view of node.tag, so node must not be moved until it
            // returns.
            auto children = parse(p, node.tag);
            // Lowered before the error check, which keeps the count balanced on both paths.
            --p.depth;
            if (!children) return fail(std::move(children).error());
            node.children = std::move(*children);
            // Runs once the children are complete and folded themselves, so folding works from the
            // innermost element outwards.
            fold_text_children(node);
        }
        nodes.push_back(std::move(node));
    }
}

}  // namespace ui::components::markup
