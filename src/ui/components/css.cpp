/*
 * Parses style sheet text into rules of selectors, declarations and media queries.
 * parse_stylesheet strips comments and hands the text to parse_rules_at, which cuts it into blocks
 * by matching braces, recurses into @media blocks and passes preludes to parse_selector and bodies
 * to parse_declarations. The pieces are views of the input until they are copied into a rule, so a
 * finished sheet doesn't depend on the text. Problems with blocks and selectors are recorded in
 * the sheet and parsing goes on where it can, while unreadable declarations are dropped silently.
 */
#include "ui/components/css.h"

#include <utility>

#include <fmt/format.h>

#include "ui/components/scan.h"

namespace ui::components::css {
namespace {

using ui::components::scan::trim;

std::string remove_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (true) {
        const size_t open = text.find("/*");
        if (open == std::string_view::npos) {
            out += text;
            return out;
        }
        out += text.substr(0, open);
        const size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) return out;
        text.remove_prefix(close + 2);
    }
}

// The position of the "}" that closes the "{" at `open`, counting nested braces.
size_t matching_brace(std::string_view text, size_t open) {
    // Expects a "{" at the given position. For "{a{b}c}" the depth goes 1, 2, 1, 0 and the last
    // brace is returned; npos means the block never closes.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Empty pieces are kept and there is at least one: "a;b;" gives "a", "b" and "". The pieces are
// views of the input.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // Running one step past the end lets the last piece be pushed by the same branch as the
    // others.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return pieces;
}

// Both the parser and pseudo_class_names read this table, so a name added here is accepted and
// listed together. A new enumerator also needs a case in pseudo_holds in cascade.cpp.
constexpr struct {
    std::string_view name;
    engine::world::css::PseudoClass pseudo;
} kPseudoClasses[] = {
    {"hover", engine::world::css::PseudoClass::Hover},          {"focus", engine::world::css::PseudoClass::Focus},
    {"focus-within", engine::world::css::PseudoClass::Focus},   {"focus-visible", engine::world::css::PseudoClass::FocusVisible},
    {"active", engine::world::css::PseudoClass::Active},        {"disabled", engine::world::css::PseudoClass::Disabled},
    {"checked", engine::world::css::PseudoClass::Checked},      {"first-child", engine::world::css::PseudoClass::FirstChild},
    {"last-child", engine::world::css::PseudoClass::LastChild}, {"root", engine::world::css::PseudoClass::Root},
};

// Expects lower case; parse_compound converts the name first.
std::optional<engine::world::css::PseudoClass> pseudo_class(std::string_view lower) {
    for (const auto& entry : kPseudoClasses)
        if (entry.name == lower) return entry.pseudo;
    return std::nullopt;
}

// compound: ( "*" | tag | "#" name | "." name | ":" ":"? pseudo )+
std::optional<engine::world::css::CompoundSelector> parse_compound(std::string_view token) {
    // A "*" is skipped without leaving a trace, so "*" alone yields an empty compound, which
    // matches every node, and "*.a" equals ".a".
    engine::world::css::CompoundSelector compound;
    size_t pos = 0;
    while (pos < token.size()) {
        const char c = token[pos];
        if (c == '*') {
            ++pos;
            continue;
        }
        if (c == '#' || c == '.' || c == ':') {
            ++pos;
            // A double colon is read like a single one, so "::hover" means ":hover".
            if (c == ':' && pos < token.size() && token[pos] == ':') ++pos;
            const size_t length = ui::components::scan::name_length(token.substr(pos));
            // A marker without a name, as in "li.", makes the whole selector unreadable.
            if (length == 0) return std::nullopt;
            const std::string_view name = token.substr(pos, length);
            pos += length;
            if (c == '#') {
                compound.id = std::string(name);
            } else if (c == '.') {
                compound.classes.emplace_back(name);
            } else {
                const auto pseudo = pseudo_class(ui::components::scan::to_lower(name));
                // An unknown pseudo-class rejects the selector instead of being ignored, which
                // would make it match more nodes than written.
                if (!pseudo) return std::nullopt;
                compound.pseudos.push_back(*pseudo);
            }
            continue;
        }
        // next_code_point moves the position it is given, so it gets a copy and pos stays at the
        // start of the name.
        size_t next = pos;
        const char32_t cp = ui::components::scan::next_code_point(token, next);
        // A tag name starts with a letter; a digit, "-" or "_" cannot start one.
        if (!ui::components::scan::is_letter(cp)) return std::nullopt;
        const size_t length = ui::components::scan::name_length(token.substr(pos));
        compound.tag = ui::components::scan::to_lower(token.substr(pos, length));
        pos += length;
    }
    return compound;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run of the program.
std::vector<std::string_view> pseudo_class_names() {
    std::vector<std::string_view> names;
    for (const auto& entry : kPseudoClasses) names.push_back(entry.name);
    return names;
}

// selector: compound ( ">"? compound )*
std::optional<engine::world::css::Selector> parse_selector(std::string_view text) {
    // Padding each ">" makes "a>b" and "a > b" split into the same three tokens. The extra 8
    // characters of room cover four of them, as each grows by two.
    std::string spaced;
    spaced.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '>') spaced += " > ";
        else spaced += c;
    }
    engine::world::css::Selector selector;
    for (std::string_view token : ui::components::scan::split_spaces(spaced)) {
        if (token == ">") {
            if (selector.compounds.empty()) return std::nullopt;
            // The flag sits on the left-hand compound, where selector_matches reads it. In "ul >
            // li a", ul has it set and li doesn't, so li may be any ancestor of a.
            selector.compounds.back().child = true;
            continue;
        }
        auto compound = parse_compound(token);
        if (!compound) return std::nullopt;
        selector.compounds.push_back(std::move(*compound));
    }
    // Blank text gives no selector, so a returned one has at least one compound.
    if (selector.compounds.empty()) return std::nullopt;
    return selector;
}

std::optional<engine::world::css::Declaration> parse_declaration(std::string_view piece) {
    // Only the first colon separates name from value, so later colons stay in the value.
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(piece.substr(0, colon));
    // Any trailing "!important", 10 characters long, is cut off below; it gives the declaration no
    // extra weight.
    std::string_view value = trim(piece.substr(colon + 1));
    while (value.ends_with("!important")) value = trim(value.substr(0, value.size() - 10));
    if (name.empty() || value.empty()) return std::nullopt;
    engine::world::css::Declaration d;
    // Custom property names are case-sensitive in CSS and keep their spelling; other names are
    // lowered, so "Color" becomes "color".
    d.name = name.starts_with("--") ? std::string(name) : ui::components::scan::to_lower(name);
    d.value = std::string(value);
    return d;
}

std::vector<engine::world::css::Declaration> parse_declarations(std::string_view text) {
    std::vector<engine::world::css::Declaration> out;
    // The empty piece after a final semicolon has no colon and yields nothing. One bad declaration
    // doesn't affect its neighbours.
    for (std::string_view piece : split(text, ';'))
        if (auto d = parse_declaration(piece)) out.push_back(std::move(*d));
    return out;
}

// media query: ("only ")* ("screen")* ("all")* ("and ")? condition (" and " condition)*
engine::world::css::MediaQuery parse_media_query(std::string_view piece) {
    std::string_view text = trim(piece);
    // Removes repeats of a word from the front, then trims so that the next word can be found at
    // the start. The comparison is case-sensitive.
    const auto strip_all = [&](std::string_view word) {
        while (text.starts_with(word)) text.remove_prefix(word.size());
        text = trim(text);
    };
    strip_all("only ");
    strip_all("screen");
    strip_all("all");
    // "screen and (min-width: 600px)" has become "and (min-width: 600px)" here. The "and" goes
    // only when a space follows it, and the size test ensures there is a character to look at.
    if (text.starts_with("and") && text.size() > 3) {
        size_t next = 3;
        if (ui::components::scan::is_space(ui::components::scan::next_code_point(text, next))) text = trim(text.substr(3));
    }
    // Runs of spaces and line breaks become single spaces, so the search for " and " below finds
    // each joint however the query was laid out.
    std::string collapsed;
    for (std::string_view word : ui::components::scan::split_spaces(text)) {
        if (!collapsed.empty()) collapsed += ' ';
        collapsed += word;
    }
    engine::world::css::MediaQuery query;
    std::string_view rest = collapsed;
    while (true) {
        const size_t split_at = rest.find(" and ");
        std::string_view part = trim(rest.substr(0, split_at));
        while (part.starts_with("(")) part.remove_prefix(1);
        while (part.ends_with(")")) part.remove_suffix(1);
        part = trim(part);
        // Empty parts add nothing. A plain "screen" or "all" therefore ends as a query without
        // conditions, which media_holds accepts.
        if (!part.empty()) {
            engine::world::css::MediaCondition condition;
            if (const size_t colon = part.find(':'); colon != std::string_view::npos) {
                const std::string feature = ui::components::scan::to_lower(trim(part.substr(0, colon)));
                const std::string argument = ui::components::scan::to_lower(trim(part.substr(colon + 1)));
                // The unit is optional: "600px", "600 px" and "600" all give 600.
                const auto pixels = [&]() -> std::optional<float> {
                    std::string_view a = argument;
                    if (a.ends_with("px")) a = trim(a.substr(0, a.size() - 2));
                    return ui::components::scan::parse_number(a);
                };
                // When the number can't be read, the condition keeps its default values.
                const auto sized = [&](engine::world::css::MediaFeature kind) {
                    if (const auto v = pixels()) condition = {kind, *v};
                };
                if (feature == "min-width") sized(engine::world::css::MediaFeature::MinWidth);
                else if (feature == "max-width") sized(engine::world::css::MediaFeature::MaxWidth);
                else if (feature == "min-height") sized(engine::world::css::MediaFeature::MinHeight);
                else if (feature == "max-height") sized(engine::world::css::MediaFeature::MaxHeight);
                else if (feature == "orientation" && argument == "portrait") condition.kind = engine::world::css::MediaFeature::Portrait;
                else if (feature == "orientation" && argument == "landscape") condition.kind = engine::world::css::MediaFeature::Landscape;
                else if ((feature == "pointer" || feature == "any-pointer") && argument == "coarse")
                    condition.kind = engine::world::css::MediaFeature::PointerCoarse;
                else if ((feature == "pointer" || feature == "any-pointer") && argument == "fine")
                    condition.kind = engine::world::css::MediaFeature::PointerFine;
            }
            // Unrecognised parts are pushed too, with the default condition. Leaving them out
            // would drop a restriction and let the query hold more often than written.
            query.conditions.push_back(condition);
        }
        if (split_at == std::string_view::npos) break;
        // Five is the length of " and ".
        rest.remove_prefix(split_at + 5);
    }
    return query;
}

namespace {

// The extra one per query makes queries without conditions count as well: two queries with 2 and 0
// conditions give 4.
size_t condition_count(const std::vector<engine::world::css::MediaQuery>& media) {
    size_t n = 0;
    for (const engine::world::css::MediaQuery& q : media) n += q.conditions.size() + 1;
    return n;
}

// Every enclosing query combined with every inner one, enclosing conditions first.
std::vector<engine::world::css::MediaQuery> combine(const std::vector<engine::world::css::MediaQuery>& outer, std::vector<engine::world::css::MediaQuery> inner) {
    // An empty outer list means no enclosing @media, so the inner queries stand as they are.
    if (outer.empty()) return inner;
    std::vector<engine::world::css::MediaQuery> out;
    for (const engine::world::css::MediaQuery& o : outer)
        for (const engine::world::css::MediaQuery& i : inner) {
            // Both levels must hold, so conditions are joined within a pair, while the pairs
            // remain alternatives: 2 outer and 3 inner queries make 6.
            engine::world::css::MediaQuery q = o;
            q.conditions.insert(q.conditions.end(), i.conditions.begin(), i.conditions.end());
            out.push_back(std::move(q));
        }
    return out;
}

// A problem's text while fewer than kMaxListedErrors are kept, else one more in the count: the
// text of a problem past the cap is never even made.
template <typename... Args>
void add_error(engine::world::css::Stylesheet& sheet, fmt::format_string<Args...> format, Args&&... args) {
    if (sheet.errors.size() < engine::world::css::kMaxListedErrors) sheet.errors.push_back(fmt::format(format, std::forward<Args>(args)...));
    else ++sheet.more_errors;
}

// rules: ( at-statement ";" | prelude "{" body "}" )*
void parse_rules_at(std::string_view text, const std::vector<engine::world::css::MediaQuery>& media, engine::world::css::Stylesheet& sheet, int depth) {
    // Each pass either returns or cuts a statement or block off the front of the text, so the loop
    // ends.
    while (true) {
        text = ui::components::scan::trim_start(text);
        if (text.empty()) return;
        // An at-statement ends at the first ';' before any '{': looking only that far keeps a
        // sheet of many statements linear.
        const size_t stop = text.starts_with("@") ? text.find_first_of(";{") : text.find('{');
        if (stop != std::string_view::npos && text[stop] == ';') {
            add_error(sheet, "{} isn't supported", trim(text.substr(0, stop)));
            text.remove_prefix(stop + 1);
            continue;
        }
        const size_t brace = stop;
        // Without a "{" there is no later point to resume from, so the rest of this level is given
        // up after one message.
        if (brace == std::string_view::npos) {
            add_error(sheet, "expected {{ after {}", trim(text));
            return;
        }
        const std::string_view prelude = trim(text.substr(0, brace));
        const size_t close = matching_brace(text, brace);
        if (close == std::string_view::npos) {
            add_error(sheet, "missing }} after {}", prelude);
            return;
        }
        const std::string_view body = text.substr(brace + 1, close - brace - 1);
        // The text moves past the block before its body is looked at, so each continue below goes
        // straight on to the next rule.
        text.remove_prefix(close + 1);

        if (prelude.starts_with("@media")) {
            std::vector<engine::world::css::MediaQuery> inner;
            for (std::string_view piece : split(prelude.substr(6), ',')) inner.push_back(parse_media_query(piece));
            // Tested before combine, whose output is the product of both lists. With 2 outer and 3
            // inner queries of one condition each, the estimate is 4 x 3 + 6 x 2 = 24, above the
            // 18 condition_count would give for the result.
            if (depth + 1 >= kMaxMediaDepth ||
                (media.size() * inner.size() > kMaxMediaConditions ||
                 condition_count(media) * inner.size() + condition_count(inner) * media.size() > kMaxMediaConditions)) {
                add_error(sheet, "{} nests too deeply", prelude);
                continue;
            }
            // The combined list serves only this block; rules after it still get the media of the
            // current level.
            parse_rules_at(body, combine(media, std::move(inner)), sheet, depth + 1);
            continue;
        }
        // Other at-rules with a block are skipped whole, body included, at the cost of one
        // message.
        if (prelude.starts_with("@")) {
            add_error(sheet, "{} isn't supported", prelude);
            continue;
        }
        engine::world::css::CssRule rule;
        // Selectors in a list stand or fall separately: ".a, :nope, .c" keeps .a and .c and
        // reports the middle one.
        for (std::string_view piece : split(prelude, ',')) {
            piece = trim(piece);
            auto selector = piece.empty() ? std::nullopt : parse_selector(piece);
            if (!selector) {
                add_error(sheet, "can't read the selector {}", piece);
                continue;
            }
            rule.selectors.push_back(std::move(*selector));
        }
        // A rule with no readable selector could never match, so its body isn't parsed.
        if (rule.selectors.empty()) continue;
        rule.declarations = parse_declarations(body);
        // Each rule carries its own copy of the full media list, so it can be tested without
        // knowing the block it came from.
        rule.media = media;
        sheet.rules.push_back(std::move(rule));
    }
}

}  // namespace

// Appends to the sheet, keeping its existing rules and errors. Comments are not stripped here;
// parse_stylesheet does that beforehand.
void parse_rules(std::string_view text, const std::vector<engine::world::css::MediaQuery>& media, engine::world::css::Stylesheet& sheet) {
    parse_rules_at(text, media, sheet, 0);
}

engine::world::css::Stylesheet parse_stylesheet(std::string_view text) {
    engine::world::css::Stylesheet sheet;
    // The stripped text is a temporary that lasts until this call returns, which is enough because
    // rules store copies.
    parse_rules(remove_comments(text), {}, sheet);
    return sheet;
}

// Appends copies after what is already there. The rules must not be part of the same vector, since
// the insert may move its storage.
void clone_rules(std::span<const engine::world::css::CssRule> rules, std::vector<engine::world::css::CssRule>& out) { out.insert(out.end(), rules.begin(), rules.end()); }

// An estimate from element counts and text lengths; spare capacity and allocator overhead are left
// out. A declaration "color: red" counts as its struct plus 5 + 3 characters.
std::uint64_t held_bytes(std::span<const engine::world::css::CssRule> rules) {
    // Counts characters only, because the optional string object is already part of
    // sizeof(CompoundSelector).
    const auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
    std::uint64_t bytes = 0;
    for (const engine::world::css::CssRule& rule : rules) {
        bytes += sizeof(engine::world::css::CssRule);
        for (const engine::world::css::Selector& selector : rule.selectors) {
            bytes += sizeof(engine::world::css::Selector);
            for (const engine::world::css::CompoundSelector& compound : selector.compounds) {
                bytes += sizeof(engine::world::css::CompoundSelector) + size(compound.tag) + size(compound.id) +
                         compound.pseudos.size() * sizeof(engine::world::css::PseudoClass);
                // Class names live in a separate array, so here the string objects are added along
                // with their characters.
                for (const std::string& name : compound.classes) bytes += sizeof(std::string) + name.size();
            }
        }
        for (const engine::world::css::Declaration& declaration : rule.declarations)
            bytes += sizeof(engine::world::css::Declaration) + declaration.name.size() + declaration.value.size();
        for (const engine::world::css::MediaQuery& query : rule.media)
            bytes += sizeof(engine::world::css::MediaQuery) + query.conditions.size() * sizeof(engine::world::css::MediaCondition);
    }
    return bytes;
}

}  // namespace ui::components::css
