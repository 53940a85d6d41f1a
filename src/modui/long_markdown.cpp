#include "modui/long_markdown.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "modui/markdown.h"

namespace modui::markdown {
namespace {

// A piece ends at the first blank line outside a fence once it is this long, and wherever it
// is (at a line, or inside one that long) once it reaches the most.
constexpr std::size_t kPieceTarget = 1024;
constexpr std::size_t kPieceMost = 16384;
// What tells a text again from one frame to the next, at each end.
constexpr std::size_t kEnds = 256;
// A cut not drawn for this many frames belongs to a widget that is gone.
constexpr int kForgetAfterFrames = 600;

struct Cuts {
    struct Entry {
        LongText cut;
        int drawn_frame = 0;
    };
    std::unordered_map<unsigned, Entry> by_widget;
};

const char kCutsKey = 0;

Cuts& cuts(ui::gui::GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kCutsKey);
    if (!slot) slot = std::make_shared<Cuts>();
    return *static_cast<Cuts*>(slot.get());
}

bool is_fence_line(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line.substr(first).starts_with("```");
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Cuts `text` from `from` on, which begins inside a fence when `fence`, onto `cut.pieces`.
void cut_from(LongText& cut, std::string_view text, std::size_t from, bool fence) {
    Piece piece{from, 0, fence};
    std::size_t at = from;
    const auto close_at = [&](std::size_t end) {
        piece.length = end - piece.start;
        cut.pieces.push_back(piece);
        piece = Piece{end, 0, fence};
    };
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        if (end - at > kPieceMost) {
            // A line that long is drawn in parts, each ending on a whole character.
            end = at + kPieceMost;
            while (end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
            next = end;
        }
        if (at > piece.start && next - piece.start > kPieceMost) close_at(at);
        const std::string_view line = text.substr(at, end - at);
        if (is_fence_line(line)) fence = !fence;
        at = next;
        ++piece.lines;
        if (!fence && is_blank(line) && at - piece.start >= kPieceTarget) close_at(at);
    }
    if (at > piece.start) {
        piece.length = at - piece.start;
        cut.pieces.push_back(piece);
    }
    cut.fence_at_end = fence;
}

bool grew_from(const LongText& cut, std::string_view text) {
    if (cut.pieces.empty() || text.size() < cut.size) return false;
    return text.starts_with(cut.head) && text.substr(cut.size - cut.tail.size(), cut.tail.size()) == cut.tail;
}

}  // namespace

bool cut_long_text(LongText& cut, std::string_view text) {
    if (grew_from(cut, text)) {
        if (text.size() == cut.size) return false;
        // The last piece may go on in the new text: it is cut again with the rest.
        const Piece last = cut.pieces.back();
        cut.pieces.pop_back();
        cut_from(cut, text, last.start, last.fence);
    } else {
        cut.pieces.clear();
        cut_from(cut, text, 0, false);
    }
    cut.size = text.size();
    cut.head = std::string(text.substr(0, std::min(kEnds, text.size())));
    cut.tail = std::string(text.substr(text.size() - std::min(kEnds, text.size())));
    return true;
}

void show_long(ui::gui::GuiContext& gui, unsigned id, std::string_view text, float size, bool muted) {
    Cuts& all = cuts(gui);
    const int frame = ImGui::GetFrameCount();
    std::erase_if(all.by_widget, [&](const auto& entry) { return frame - entry.second.drawn_frame > kForgetAfterFrames; });
    Cuts::Entry& entry = all.by_widget[id];
    entry.drawn_frame = frame;
    LongText& cut = entry.cut;
    const bool recut = cut_long_text(cut, text);

    // Until a piece has been drawn, its lines and its length at about half an em a character
    // give its height.
    const float width = ImGui::GetContentRegionAvail().x;
    const bool rewrapped = width != cut.width;
    cut.width = width;
    if (recut || rewrapped) {
        const float line_height = size * 1.45f;
        const float per_line = std::max(width / (size * 0.5f), 1.0f);
        cut.block_heights.assign((cut.pieces.size() + kBlock - 1) / kBlock, 0);
        for (std::size_t i = 0; i < cut.pieces.size(); ++i) {
            Piece& piece = cut.pieces[i];
            if (rewrapped) piece.measured = false;
            if (!piece.measured) piece.height = (float(piece.lines) + float(piece.length) / per_line) * line_height;
            cut.block_heights[i / kBlock] += piece.height;
        }
    }

    // Offsets from the text's top: a run of pieces out of view costs one addition.
    const float origin = ImGui::GetCursorScreenPos().y;
    const float view_top = ImGui::GetWindowDrawList()->GetClipRectMin().y - origin;
    const float view_bottom = ImGui::GetWindowDrawList()->GetClipRectMax().y - origin;
    const auto out_of_view = [&](float top, float height) { return top + height < view_top || top > view_bottom; };
    float drawn_to = 0, y = 0;  // where the cursor stands, and where the next piece begins
    ImGui::PushID(int(id));
    for (std::size_t i = 0; i < cut.pieces.size();) {
        if (i % kBlock == 0 && out_of_view(y, cut.block_heights[i / kBlock])) {
            y += cut.block_heights[i / kBlock];
            i += kBlock;
            continue;
        }
        Piece& piece = cut.pieces[i];
        if (out_of_view(y, piece.height)) {
            y += piece.height;
            ++i;
            continue;
        }
        if (y > drawn_to) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (y - drawn_to));
        const bool ends_in_fence = i + 1 < cut.pieces.size() ? cut.pieces[i + 1].fence : cut.fence_at_end;
        std::string shown;
        if (piece.fence) shown = "```\n";
        shown += text.substr(piece.start, piece.length);
        if (ends_in_fence) shown += "\n```\n";
        const float before = ImGui::GetCursorPosY();
        ImGui::PushID(int(i));
        show(shown, size, muted);
        ImGui::PopID();
        const float height = ImGui::GetCursorPosY() - before;
        cut.block_heights[i / kBlock] += height - piece.height;
        piece.height = height;
        piece.measured = true;
        y += height;
        drawn_to = y;
        ++i;
    }
    ImGui::PopID();
    if (y > drawn_to) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (y - drawn_to));
        ImGui::Dummy({0, 0});  // the space skipped still counts towards the area's size
    }
}

}  // namespace modui::markdown
