#pragma once
// The stylesheet subset of mod screens: rules of selectors (tags, ids, classes and a few
// pseudo-classes joined by descendant and child combinators), declarations and media
// queries. Parsing never fails as a whole: what cannot be read becomes an error text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace css {

enum class PseudoClass : std::uint8_t { Hover, Focus, FocusVisible, Active, Disabled, Checked, FirstChild, LastChild, Root };

struct CompoundSelector {
    std::optional<std::string> tag;  // lower case
    std::optional<std::string> id;
    std::vector<std::string> classes;
    std::vector<PseudoClass> pseudos;
    bool child = false;  // the next compound must match a direct child of this one
    bool operator==(const CompoundSelector&) const = default;
};

// Compounds left to right; the last one is the subject.
struct Selector {
    std::vector<CompoundSelector> compounds;
    bool operator==(const Selector&) const = default;
};

struct Declaration {
    std::string name, value;
    bool operator==(const Declaration&) const = default;
};

enum class MediaFeature : std::uint8_t { MinWidth, MaxWidth, MinHeight, MaxHeight, Portrait, Landscape, PointerCoarse, PointerFine, Never };

struct MediaCondition {
    MediaFeature kind = MediaFeature::Never;
    float value = 0;  // px, for the width and height features
    bool operator==(const MediaCondition&) const = default;
};

// Holds when all of its conditions hold.
struct MediaQuery {
    std::vector<MediaCondition> conditions;
    bool operator==(const MediaQuery&) const = default;
};

struct CssRule {
    std::vector<Selector> selectors;  // at least one
    std::vector<Declaration> declarations;
    std::vector<MediaQuery> media;  // any one must hold; empty means always
    bool operator==(const CssRule&) const = default;
};

struct Stylesheet {
    std::vector<CssRule> rules;
    std::vector<std::string> errors;
};

// "@media" blocks nest at most this deep, and their combined queries hold at most this many
// conditions, so a downloaded sheet can neither exhaust the stack nor multiply queries.
inline constexpr int kMaxMediaDepth = 256;
inline constexpr size_t kMaxMediaConditions = 4096;

Stylesheet parse_stylesheet(std::string_view text);
void parse_rules(std::string_view text, const std::vector<MediaQuery>& media, std::vector<CssRule>& rules,
                 std::vector<std::string>& errors);
MediaQuery parse_media_query(std::string_view piece);
std::vector<Declaration> parse_declarations(std::string_view text);
std::optional<Declaration> parse_declaration(std::string_view piece);
std::optional<Selector> parse_selector(std::string_view text);

// Appends a deep copy of each rule, in order.
void clone_rules(std::span<const CssRule> rules, std::vector<CssRule>& out);

}  // namespace css
