/*
 * Keeps one set of slots in a function-local static, which set_panel_pieces replaces as a whole.
 */
#include "modui/panel_pieces.h"

namespace modui {
namespace {

PanelPieces& slots() {
    static PanelPieces pieces;
    return pieces;
}

}  // namespace

void set_panel_pieces(PanelPieces pieces) { slots() = std::move(pieces); }

const PanelPieces& panel_pieces() { return slots(); }

}  // namespace modui
