#pragma once
// The stylesheet rules a mod screen holds: selectors (tags, ids, classes and a few
// pseudo-classes joined by descendant and child combinators), declarations and media
// queries, as ui/components/css.h parses them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::world::css {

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

// A sheet keeps the texts of only its first kMaxListedErrors problems and counts the rest, so
// that a sheet of a million faults holds 50 strings, not a million.
inline constexpr std::size_t kMaxListedErrors = 50;

struct Stylesheet {
    std::vector<CssRule> rules;
    std::vector<std::string> errors;  // the first kMaxListedErrors problems, in source order
    std::size_t more_errors = 0;      // the problems after those
};

}  // namespace engine::world::css
