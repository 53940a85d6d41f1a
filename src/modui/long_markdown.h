#pragma once
// Markdown too long to lay out every frame, such as an assistant's answer of many megabytes:
// the text is cut into pieces of a few kilobytes at blank lines outside code fences, and only
// the pieces in view are drawn with modui::markdown::show. The others stand in as empty space of the
// height they had when last drawn, or of an estimate from their lines until they first show.
// The cut is kept per widget in the GUI context and redone only from the last piece on when
// the text grows at its end (as while an answer streams in).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/context.h"

namespace modui::markdown {

// Texts from this long on are drawn piece by piece; shorter ones are drawn whole.
inline constexpr std::size_t kLongText = std::size_t{64} << 10;

// One piece of a long text: `length` bytes from `start`, which begins inside a code fence when
// `fence` is set (a piece cut out of a fence too long to keep whole draws as a fence of its own).
struct Piece {
    std::size_t start = 0, length = 0;
    bool fence = false;
    std::size_t lines = 0;
    float height = 0;       // as last drawn at `LongText::width`, or estimated
    bool measured = false;  // drawn at that width
};

// The cut of one text: its pieces and what tells the text again next frame.
struct LongText {
    std::vector<Piece> pieces;
    std::vector<float> block_heights;  // of each run of kBlock pieces, so a frame adds few numbers
    std::size_t size = 0;
    std::string head, tail;  // the text's first and last bytes when it was cut
    float width = 0;
    bool fence_at_end = false;  // the text ends inside a code fence
};

inline constexpr std::size_t kBlock = 64;

// Cuts `text` into pieces, or extends `cut` when the text only grew at its end; true when the
// pieces changed.
bool cut_long_text(LongText& cut, std::string_view text);

// Draws `text` (kLongText or longer) into the current area as show would, piece by
// piece; `id` names the widget whose text it is.
void show_long(ui::gui::GuiContext& gui, unsigned id, std::string_view text, float size, bool muted);

}  // namespace modui::markdown
