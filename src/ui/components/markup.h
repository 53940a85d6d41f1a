#pragma once
// The `.ui` markup of mod screens: nested tags with attributes, text, comments and <style>
// blocks. Every tag name is accepted; only "style" and the text-only tags are special.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace ui::components::markup {

struct MarkupNode {
    std::string tag;  // lower case; "text" for a run of text between tags
    std::vector<std::pair<std::string, std::string>> attrs;  // source order, duplicates kept
    std::string text;
    std::vector<MarkupNode> children;
};

// The state of one parse, shared by all its nested levels.
struct MarkupParser {
    std::string css;  // every <style> block's text, each followed by a line feed
    std::string_view source;
    size_t pos = 0;
    int depth = 0;  // open tags around `pos`
};

// Elements nest at most this deep, so a downloaded screen cannot exhaust the stack.
inline constexpr int kMaxDepth = 256;

// The nodes up to the end of the text (no open tag) or up to the closing tag of `open_tag`.
base::Result<std::vector<MarkupNode>> parse(MarkupParser& parser, std::optional<std::string_view> open_tag = std::nullopt);
// What the nodes hold, for counting them in a mod's budget: each node's record with its tag
// and text, and each attribute's pair with its name and value (texts by their sizes, as a
// script's texts count).
std::uint64_t held_bytes(const std::vector<MarkupNode>& nodes);
// "line {}: {}" with the 1-based line of the parser's position.
std::string error_at(const MarkupParser& parser, std::string_view message);
std::string decode_entities(std::string_view text);
// The tags whose element takes the text of the tags inside it as its own.
std::span<const std::string_view> text_only_tags();

}  // namespace ui::components::markup
