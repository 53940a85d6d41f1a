#pragma once
// Cards and tiles of tool panels: a card is a framed title and description; a tile is a
// fixed-size grid cell with a picture or a coloured placeholder, its title, an optional
// namespace link, a two-line summary, a hover pop-up, and play, heart and menu buttons that
// the widget's `menu` asks for. At most one tile menu is open in the whole GUI.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rune/value.h"
#include "ui/gui/style.h"
#include "modui/render.h"

namespace engine::world {
struct Widget;
namespace widget_kind {
struct Card;
struct Tile;
}  // namespace widget_kind
}  // namespace engine::world

namespace modui {

struct TileSize {
    float width = 0, picture = 0, height = 0;
};
// A tile's size in an area `available` points wide.
TileSize tile_size(float available, bool has_namespace, bool has_summary);

// The placeholder of a tile without a picture: a colour hashed from its text, and the text's
// first character in upper case ("?" for none).
ui::gui::Color32 placeholder_color(std::string_view text);
std::string placeholder_initial(std::string_view text);

// What a tile's `menu` offers: the entries with a button of their own, and the rest in order.
struct TileEntries {
    std::optional<std::string> play;
    std::optional<std::string> recommend;
    std::vector<std::string> others;
};
TileEntries tile_entries(const rune::Value& menu);

// A tile text "Title · @namespace" split at its last " · @".
std::pair<std::string_view, std::optional<std::string_view>> split_namespace(std::string_view text);

void draw_card(std::uint64_t owner, std::uint64_t index, engine::world::Widget& widget,
               const engine::world::widget_kind::Card& card, WidgetDrawContext& context);
void draw_tile(std::uint64_t owner, std::uint64_t index, engine::world::Widget& widget,
               const engine::world::widget_kind::Tile& tile, WidgetDrawContext& context);

}  // namespace modui
