#pragma once
// The stylesheet parser of mod screens (the rules it makes are in engine/world/style_rules.h).
// Parsing never fails as a whole: what cannot be read becomes an error text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/style_rules.h"

namespace ui::components::css {

// "@media" blocks nest at most this deep, and their combined queries hold at most this many
// conditions, so a downloaded sheet can neither exhaust the stack nor multiply queries.
inline constexpr int kMaxMediaDepth = 256;
inline constexpr size_t kMaxMediaConditions = 4096;

engine::world::css::Stylesheet parse_stylesheet(std::string_view text);
// Appends the rules of `text`, each under `media`, and its problems to `sheet`.
void parse_rules(std::string_view text, const std::vector<engine::world::css::MediaQuery>& media, engine::world::css::Stylesheet& sheet);
engine::world::css::MediaQuery parse_media_query(std::string_view piece);
std::vector<engine::world::css::Declaration> parse_declarations(std::string_view text);
std::optional<engine::world::css::Declaration> parse_declaration(std::string_view piece);
std::optional<engine::world::css::Selector> parse_selector(std::string_view text);
// The states a selector may name after ":", in the order the parser tries them.
std::vector<std::string_view> pseudo_class_names();

// Appends a deep copy of each rule, in order.
void clone_rules(std::span<const engine::world::css::CssRule> rules, std::vector<engine::world::css::CssRule>& out);
// What the rules hold, for counting them in a mod's budget: each rule's record; each selector's
// record and its compounds' records with their tag, id and class texts (each class with its
// record) and pseudo-classes; each declaration's record with its name and value; each media
// query's record with its conditions. Texts count by their sizes, as a script's texts count.
std::uint64_t held_bytes(std::span<const engine::world::css::CssRule> rules);

}  // namespace ui::components::css
