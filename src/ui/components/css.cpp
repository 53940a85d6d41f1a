#include "ui/components/css.h"

#include <utility>

#include <fmt/format.h>

#include "ui/components/scan.h"

namespace css {
namespace {

using components::scan::trim;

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
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return pieces;
}

constexpr struct {
    std::string_view name;
    PseudoClass pseudo;
} kPseudoClasses[] = {
    {"hover", PseudoClass::Hover},          {"focus", PseudoClass::Focus},
    {"focus-within", PseudoClass::Focus},   {"focus-visible", PseudoClass::FocusVisible},
    {"active", PseudoClass::Active},        {"disabled", PseudoClass::Disabled},
    {"checked", PseudoClass::Checked},      {"first-child", PseudoClass::FirstChild},
    {"last-child", PseudoClass::LastChild}, {"root", PseudoClass::Root},
};

std::optional<PseudoClass> pseudo_class(std::string_view lower) {
    for (const auto& entry : kPseudoClasses)
        if (entry.name == lower) return entry.pseudo;
    return std::nullopt;
}

// compound: ( "*" | tag | "#" name | "." name | ":" ":"? pseudo )+
std::optional<CompoundSelector> parse_compound(std::string_view token) {
    CompoundSelector compound;
    size_t pos = 0;
    while (pos < token.size()) {
        const char c = token[pos];
        if (c == '*') {
            ++pos;
            continue;
        }
        if (c == '#' || c == '.' || c == ':') {
            ++pos;
            if (c == ':' && pos < token.size() && token[pos] == ':') ++pos;
            const size_t length = components::scan::name_length(token.substr(pos));
            if (length == 0) return std::nullopt;
            const std::string_view name = token.substr(pos, length);
            pos += length;
            if (c == '#') {
                compound.id = std::string(name);
            } else if (c == '.') {
                compound.classes.emplace_back(name);
            } else {
                const auto pseudo = pseudo_class(components::scan::to_lower(name));
                if (!pseudo) return std::nullopt;
                compound.pseudos.push_back(*pseudo);
            }
            continue;
        }
        size_t next = pos;
        const char32_t cp = components::scan::next_code_point(token, next);
        // A tag name starts with a letter; a digit, "-" or "_" cannot start one.
        if (!components::scan::is_letter(cp)) return std::nullopt;
        const size_t length = components::scan::name_length(token.substr(pos));
        compound.tag = components::scan::to_lower(token.substr(pos, length));
        pos += length;
    }
    return compound;
}

}  // namespace

std::vector<std::string_view> pseudo_class_names() {
    std::vector<std::string_view> names;
    for (const auto& entry : kPseudoClasses) names.push_back(entry.name);
    return names;
}

// selector: compound ( ">"? compound )*
std::optional<Selector> parse_selector(std::string_view text) {
    std::string spaced;
    spaced.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '>') spaced += " > ";
        else spaced += c;
    }
    Selector selector;
    for (std::string_view token : components::scan::split_spaces(spaced)) {
        if (token == ">") {
            if (selector.compounds.empty()) return std::nullopt;
            selector.compounds.back().child = true;
            continue;
        }
        auto compound = parse_compound(token);
        if (!compound) return std::nullopt;
        selector.compounds.push_back(std::move(*compound));
    }
    if (selector.compounds.empty()) return std::nullopt;
    return selector;
}

std::optional<Declaration> parse_declaration(std::string_view piece) {
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(piece.substr(0, colon));
    std::string_view value = trim(piece.substr(colon + 1));
    while (value.ends_with("!important")) value = trim(value.substr(0, value.size() - 10));
    if (name.empty() || value.empty()) return std::nullopt;
    Declaration d;
    d.name = name.starts_with("--") ? std::string(name) : components::scan::to_lower(name);
    d.value = std::string(value);
    return d;
}

std::vector<Declaration> parse_declarations(std::string_view text) {
    std::vector<Declaration> out;
    for (std::string_view piece : split(text, ';'))
        if (auto d = parse_declaration(piece)) out.push_back(std::move(*d));
    return out;
}

// media query: ("only ")* ("screen")* ("all")* ("and ")? condition (" and " condition)*
MediaQuery parse_media_query(std::string_view piece) {
    std::string_view text = trim(piece);
    const auto strip_all = [&](std::string_view word) {
        while (text.starts_with(word)) text.remove_prefix(word.size());
        text = trim(text);
    };
    strip_all("only ");
    strip_all("screen");
    strip_all("all");
    if (text.starts_with("and") && text.size() > 3) {
        size_t next = 3;
        if (components::scan::is_space(components::scan::next_code_point(text, next))) text = trim(text.substr(3));
    }
    std::string collapsed;
    for (std::string_view word : components::scan::split_spaces(text)) {
        if (!collapsed.empty()) collapsed += ' ';
        collapsed += word;
    }
    MediaQuery query;
    std::string_view rest = collapsed;
    while (true) {
        const size_t split_at = rest.find(" and ");
        std::string_view part = trim(rest.substr(0, split_at));
        while (part.starts_with("(")) part.remove_prefix(1);
        while (part.ends_with(")")) part.remove_suffix(1);
        part = trim(part);
        if (!part.empty()) {
            MediaCondition condition;
            if (const size_t colon = part.find(':'); colon != std::string_view::npos) {
                const std::string feature = components::scan::to_lower(trim(part.substr(0, colon)));
                const std::string argument = components::scan::to_lower(trim(part.substr(colon + 1)));
                const auto pixels = [&]() -> std::optional<float> {
                    std::string_view a = argument;
                    if (a.ends_with("px")) a = trim(a.substr(0, a.size() - 2));
                    return components::scan::parse_number(a);
                };
                const auto sized = [&](MediaFeature kind) {
                    if (const auto v = pixels()) condition = {kind, *v};
                };
                if (feature == "min-width") sized(MediaFeature::MinWidth);
                else if (feature == "max-width") sized(MediaFeature::MaxWidth);
                else if (feature == "min-height") sized(MediaFeature::MinHeight);
                else if (feature == "max-height") sized(MediaFeature::MaxHeight);
                else if (feature == "orientation" && argument == "portrait") condition.kind = MediaFeature::Portrait;
                else if (feature == "orientation" && argument == "landscape") condition.kind = MediaFeature::Landscape;
                else if ((feature == "pointer" || feature == "any-pointer") && argument == "coarse")
                    condition.kind = MediaFeature::PointerCoarse;
                else if ((feature == "pointer" || feature == "any-pointer") && argument == "fine")
                    condition.kind = MediaFeature::PointerFine;
            }
            query.conditions.push_back(condition);
        }
        if (split_at == std::string_view::npos) break;
        rest.remove_prefix(split_at + 5);
    }
    return query;
}

namespace {

size_t condition_count(const std::vector<MediaQuery>& media) {
    size_t n = 0;
    for (const MediaQuery& q : media) n += q.conditions.size() + 1;
    return n;
}

// Every enclosing query combined with every inner one, enclosing conditions first.
std::vector<MediaQuery> combine(const std::vector<MediaQuery>& outer, std::vector<MediaQuery> inner) {
    if (outer.empty()) return inner;
    std::vector<MediaQuery> out;
    for (const MediaQuery& o : outer)
        for (const MediaQuery& i : inner) {
            MediaQuery q = o;
            q.conditions.insert(q.conditions.end(), i.conditions.begin(), i.conditions.end());
            out.push_back(std::move(q));
        }
    return out;
}

// A problem's text while fewer than kMaxListedErrors are kept, else one more in the count: the
// text of a problem past the cap is never even made.
template <typename... Args>
void add_error(Stylesheet& sheet, fmt::format_string<Args...> format, Args&&... args) {
    if (sheet.errors.size() < kMaxListedErrors) sheet.errors.push_back(fmt::format(format, std::forward<Args>(args)...));
    else ++sheet.more_errors;
}

// rules: ( at-statement ";" | prelude "{" body "}" )*
void parse_rules_at(std::string_view text, const std::vector<MediaQuery>& media, Stylesheet& sheet, int depth) {
    while (true) {
        text = components::scan::trim_start(text);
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
        text.remove_prefix(close + 1);

        if (prelude.starts_with("@media")) {
            std::vector<MediaQuery> inner;
            for (std::string_view piece : split(prelude.substr(6), ',')) inner.push_back(parse_media_query(piece));
            if (depth + 1 >= kMaxMediaDepth ||
                (media.size() * inner.size() > kMaxMediaConditions ||
                 condition_count(media) * inner.size() + condition_count(inner) * media.size() > kMaxMediaConditions)) {
                add_error(sheet, "{} nests too deeply", prelude);
                continue;
            }
            parse_rules_at(body, combine(media, std::move(inner)), sheet, depth + 1);
            continue;
        }
        if (prelude.starts_with("@")) {
            add_error(sheet, "{} isn't supported", prelude);
            continue;
        }
        CssRule rule;
        for (std::string_view piece : split(prelude, ',')) {
            piece = trim(piece);
            auto selector = piece.empty() ? std::nullopt : parse_selector(piece);
            if (!selector) {
                add_error(sheet, "can't read the selector {}", piece);
                continue;
            }
            rule.selectors.push_back(std::move(*selector));
        }
        if (rule.selectors.empty()) continue;
        rule.declarations = parse_declarations(body);
        rule.media = media;
        sheet.rules.push_back(std::move(rule));
    }
}

}  // namespace

void parse_rules(std::string_view text, const std::vector<MediaQuery>& media, Stylesheet& sheet) {
    parse_rules_at(text, media, sheet, 0);
}

Stylesheet parse_stylesheet(std::string_view text) {
    Stylesheet sheet;
    parse_rules(remove_comments(text), {}, sheet);
    return sheet;
}

void clone_rules(std::span<const CssRule> rules, std::vector<CssRule>& out) { out.insert(out.end(), rules.begin(), rules.end()); }

std::uint64_t held_bytes(std::span<const CssRule> rules) {
    const auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
    std::uint64_t bytes = 0;
    for (const CssRule& rule : rules) {
        bytes += sizeof(CssRule);
        for (const Selector& selector : rule.selectors) {
            bytes += sizeof(Selector);
            for (const CompoundSelector& compound : selector.compounds) {
                bytes += sizeof(CompoundSelector) + size(compound.tag) + size(compound.id) +
                         compound.pseudos.size() * sizeof(PseudoClass);
                for (const std::string& name : compound.classes) bytes += sizeof(std::string) + name.size();
            }
        }
        for (const Declaration& declaration : rule.declarations)
            bytes += sizeof(Declaration) + declaration.name.size() + declaration.value.size();
        for (const MediaQuery& query : rule.media)
            bytes += sizeof(MediaQuery) + query.conditions.size() * sizeof(MediaCondition);
    }
    return bytes;
}

}  // namespace css
