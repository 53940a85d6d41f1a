/*
 * Paints over the game view: the shapes in the draw list, and a box with the latest log lines.
 * draw_overlay picks the draw list to paint on, clips it to the view and sends each shape to
 * Painter, which places it through overlay_point and skips what has no finite place on screen.
 * draw_log_box opens a window of its own, where log_box_fit says how much text fits and
 * log_box_rows cuts the lines to that size. Both paint under paint_guarded, and a painting that
 * fails is logged.
 */
#include "app/overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec4.hpp>

#include <imgui_internal.h>

#include "base/text.h"
#include "sys/log.h"
#include "ui/gui/fonts.h"
#include "ui/gui/paint_guard.h"

namespace app {
namespace {

using engine::world::DrawPosition;
using engine::world::DrawShape;
using engine::world::Rect;

constexpr float kTextSize = 14.0f;
// Log lines, not rows: a long line wraps into several rows, and log_box_rows then trims to what
// fits.
constexpr std::size_t kLogLines = 30;
// The toolkit turns stroke widths and radii into integers on the way; a bound keeps that
// conversion defined for any number a script gives, and lies far beyond any screen.
constexpr float kLargestStroke = 1e6f;

bool finite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A visitor with one overload for each kind of shape. It keeps references to the view and the
// matrix, so it must not outlive the paint call that makes it.
class Painter {
public:
    Painter(ImDrawList& draw, const Rect& view, const glm::mat4& view_projection, glm::vec2 char_size)
        : draw_(draw),
          view_(view),
          view_projection_(view_projection),
          font_(*ImGui::GetFont()),
          mono_(*ui::gui::gui_font(ui::gui::FontFace::Monospace)),
          row_height_(char_size.y) {}

    void operator()(const DrawShape::Rect& rect) const {
        auto at = point(rect.at);
        if (!at || !std::isfinite(rect.width) || !std::isfinite(rect.height)) return;
        // A world point carries the rectangle on its bottom edge's middle.
        if (rect.at.kind == DrawPosition::Kind::World) *at -= glm::vec2(rect.width / 2, rect.height);
        // A rectangle 40 wide and 10 high on a world point seen at (100, 50) fills x from 80 to
        // 120 and y from 40 to 50.
        draw_.AddRectFilled({at->x, at->y}, {at->x + rect.width, at->y + rect.height}, overlay_colour(rect.colour));
    }

    void operator()(const DrawShape::Circle& circle) const {
        const auto at = point(circle.at);
        if (!at || !std::isfinite(circle.radius)) return;
        draw_.AddCircleFilled({at->x, at->y}, std::min(circle.radius, kLargestStroke), overlay_colour(circle.colour));
    }

    void operator()(const DrawShape::Line& line) const {
        const auto from = point(line.from), to = point(line.to);
        // A line with one end behind the eye is left out whole; it is not cut where it passes the
        // eye.
        if (!from || !to || !std::isfinite(line.width)) return;
        draw_.AddLine({from->x, from->y}, {to->x, to->y}, overlay_colour(line.colour),
                      std::clamp(line.width, 0.0f, kLargestStroke));
    }

    void operator()(const DrawShape::Polygon& polygon) const {
        std::vector<ImVec2> points;
        points.reserve(polygon.points.size());
        for (const DrawPosition& position : polygon.points) {
            const auto at = point(position);
            // One corner without a place on screen drops the whole polygon, as the remaining
            // corners would make a different shape.
            if (!at) return;
            points.push_back({at->x, at->y});
        }
        // ImGui fills this correctly only when the corners go round a convex outline.
        draw_.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), overlay_colour(polygon.colour));
    }

    void operator()(const DrawShape::Text& text) const {
        const auto at = point(text.at);
        if (!at) return;
        const std::vector<std::string_view> rows = base::split(text.text, '\n');
        const bool world = text.at.kind == DrawPosition::Kind::World;
        const ImU32 colour = overlay_colour(text.colour);
        // A world point carries the block of rows above it, each row centred on it.
        float top = world ? at->y - float(rows.size()) * row_height_ : at->y;
        for (std::string_view row : rows) {
            float left = at->x;
            if (world) left -= mono_.CalcTextSizeA(kTextSize, FLT_MAX, 0, row.data(), row.data() + row.size()).x / 2;
            draw_.AddText(&mono_, kTextSize, {left, top}, colour, row.data(), row.data() + row.size());
            top += row_height_;
        }
    }

    void operator()(const DrawShape::Label& label) const {
        const auto at = point(label.at);
        if (!at || !std::isfinite(label.angle) || !std::isfinite(label.size)) return;
        const char* begin = label.text.data();
        const char* end = begin + label.text.size();
        const ImVec2 box = font_.CalcTextSizeA(label.size, FLT_MAX, 0, begin, end);
        const ImVec2 corner = label.centred ? ImVec2(at->x - box.x / 2, at->y - box.y / 2) : ImVec2(at->x, at->y);
        // Vertices from this index on belong to the label, so the turn below leaves earlier shapes
        // in the shared draw list alone.
        const int first = draw_.VtxBuffer.Size;
        // The glyphs are laid out unclipped: turned, a glyph outside the view may come into it.
        // The draw command's own clip rectangle still clips what is painted.
        const ImVec4 everywhere(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
        font_.RenderText(&draw_, label.size, corner, overlay_colour(label.colour), everywhere, begin, end, 0, false);
        // Clockwise on a screen whose y runs down.
        const float c = std::cos(label.angle), s = std::sin(label.angle);
        // Turns each vertex about the label's point, which is the text's middle when centred and
        // its top left corner otherwise. At a quarter turn, a vertex 10 to the right of the point
        // ends 10 below it.
        for (int i = first; i < draw_.VtxBuffer.Size; ++i) {
            ImVec2& v = draw_.VtxBuffer[i].pos;
            const float dx = v.x - at->x, dy = v.y - at->y;
            v = {at->x + dx * c - dy * s, at->y + dx * s + dy * c};
        }
    }

private:
    std::optional<glm::vec2> point(const DrawPosition& position) const {
        // The finite check also stops numbers that overflow in the projection, so the shapes above
        // need to check only their own sizes.
        const auto at = overlay_point(position, view_, view_projection_);
        return at && finite(*at) ? at : std::nullopt;
    }

    ImDrawList& draw_;
    const Rect& view_;
    const glm::mat4& view_projection_;
    ImFont& font_;
    ImFont& mono_;
    float row_height_;
};

void paint_log_box(ImDrawList& draw, const Rect& view, glm::vec2 char_size) {
    const auto [chars_per_row, rows_fit] = log_box_fit(view.width(), view.height(), char_size);
    const std::vector<LogBoxRow> rows = log_box_rows(sys::recent_log_lines(kLogLines), chars_per_row, rows_fit);
    // Happens when the view is too low for a single row; not even the title is left then.
    if (rows.empty()) return;
    std::size_t longest = 0;
    for (const LogBoxRow& row : rows) {
        std::size_t chars = 0;
        // Counts characters, not bytes, since the box is sized in character cells: decode_utf8
        // moves pos past one character at a time.
        for (std::size_t pos = 0; pos < row.text.size(); ++chars) base::decode_utf8(row.text, pos);
        longest = std::max(longest, chars);
    }
    const ImVec2 corner(view.min_x + 8, view.min_y + 8);
    // The box starts 8 in from the view's corner and the text 16 in, which leaves a padding of 8
    // on each side of the rows.
    draw.AddRectFilled(corner,
                       {corner.x + char_size.x * float(longest) + 16, corner.y + float(rows.size()) * char_size.y + 16},
                       IM_COL32(0, 0, 0, 184), 4.0f);
    ImFont* mono = ui::gui::gui_font(ui::gui::FontFace::Monospace);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LogBoxRow& row = rows[i];
        const ImU32 colour = row.title      ? IM_COL32(235, 235, 235, 255)
                             : row.is_error ? IM_COL32(255, 115, 102, 255)
                                            : IM_COL32(166, 166, 166, 255);
        draw.AddText(mono, kTextSize, {view.min_x + 16, view.min_y + 16 + float(i) * char_size.y}, colour,
                     row.text.data(), row.text.data() + row.text.size());
    }
}

void paint(ImDrawList& draw, const Rect& view, const std::vector<DrawShape>& draw_list, const glm::mat4& view_projection) {
    // Each shape counted in its mod's budget with a bound of its painting when it was queued;
    // should the system still run out of memory here, the frame goes on without them.
    const ui::gui::GuardedPaint painted = ui::gui::paint_guarded(ui::gui::kNoAllowance, [&] {
        const Painter painter(draw, view, view_projection, monospace_metrics());
        for (const DrawShape& shape : draw_list) std::visit(painter, shape.shape);
    });
    if (painted.outcome != ui::gui::PaintOutcome::Painted)
        sys::log_problem("gui", "the shapes drawn over the game view did not fit in memory, so they were not drawn");
}

constexpr ImGuiWindowFlags kPaintOnly = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

// A window over the view that only paints and lets the pointer through.
void begin_paint_window(const char* name, const Rect& view, ImGuiWindowFlags extra) {
    ImGui::SetNextWindowPos({view.min_x, view.min_y});
    ImGui::SetNextWindowSize({view.width(), view.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    // The caller must close the window with ImGui::End. Begin has taken in both style values by
    // the time it returns, so they are popped at once and don't reach what is drawn inside.
    ImGui::Begin(name, nullptr, kPaintOnly | extra);
    ImGui::PopStyleVar(2);
}

}  // namespace

std::optional<glm::vec2> overlay_point(const DrawPosition& position, const Rect& view, const glm::mat4& view_projection) {
    // Screen positions count from the view's top left corner, not the window's.
    if (position.kind == DrawPosition::Kind::Screen) return glm::vec2(view.min_x + position.x, view.min_y + position.y);
    const glm::vec4 q = view_projection * glm::vec4(position.x, position.y, position.z, 1.0f);
    // Rejects points at or behind the eye, where the division would blow up or mirror them.
    // Written as a negation so that a NaN is rejected too.
    if (!(q.w > 0.0001f)) return std::nullopt;
    // Maps -1..1 onto the view, with y flipped because the screen's runs down. In an 800 by 600
    // view at the origin, (0.5, 0.5) lands at (600, 150).
    return glm::vec2(view.min_x + (q.x / q.w + 1) / 2 * view.width(), view.min_y + (1 - q.y / q.w) / 2 * view.height());
}

uint32_t overlay_colour(const engine::world::DrawColour& colour) {
    auto byte = [](float c) {
        // std::clamp lets a NaN through, and rounding one to an integer has no defined result, so
        // it becomes 0 first.
        const float clamped = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
        return static_cast<uint32_t>(std::lround(clamped * 255.0f));
    };
    return IM_COL32(byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a));
}

glm::vec2 monospace_metrics() {
    ImFont& mono = *ui::gui::gui_font(ui::gui::FontFace::Monospace);
    // The width of "M" serves for every character, which holds for a monospaced font; the row
    // height is the text size itself.
    return {mono.CalcTextSizeA(kTextSize, FLT_MAX, 0, "M").x, kTextSize};
}

std::pair<std::size_t, std::size_t> log_box_fit(float width, float height, glm::vec2 char_size) {
    auto count = [](float room, float unit, float least) {
        // The 32 is the margin and padding of 8 each on both sides. With cells 8 wide, a width of
        // 432 leaves room for 50 characters.
        const float n = std::floor((room - 32) / unit);
        // A size that is not finite gives the least count, and the cap at 1e9 keeps the conversion
        // to an integer defined.
        return std::isfinite(n) && n > least ? std::size_t(std::min(n, 1e9f)) : std::size_t(least);
    };
    return {count(width, char_size.x, 10), count(height, char_size.y, 0)};
}

std::vector<LogBoxRow> log_box_rows(const std::vector<sys::LogLine>& lines, std::size_t chars_per_row,
                                    std::size_t rows_fit) {
    std::vector<LogBoxRow> rows{{"Log (F1 to hide)", false, true}};
    // With zero characters a row the loop below would never move on.
    chars_per_row = std::max<std::size_t>(chars_per_row, 1);
    for (const sys::LogLine& line : lines) {
        const std::string text = base::to_valid_utf8(line.text);
        std::size_t pos = 0;
        // Runs at least once, so an empty log line still takes up a row. Seven characters at three
        // a row become rows of three, three and one.
        do {
            const std::size_t start = pos;
            for (std::size_t chars = 0; chars < chars_per_row && pos < text.size(); ++chars) base::decode_utf8(text, pos);
            rows.push_back({text.substr(start, pos - start), line.is_error, false});
        } while (pos < text.size());
    }
    // Trims from the top, so the newest rows stay and the title is the first to go: of 35 rows
    // with room for 30, the first five are dropped.
    if (rows.size() > rows_fit) rows.erase(rows.begin(), rows.end() - std::ptrdiff_t(rows_fit));
    return rows;
}

void draw_overlay(const Rect& view, std::optional<std::uint64_t> layer,
                  const std::vector<DrawShape>& draw_list, const glm::mat4& view_projection) {
    // The negated comparison also catches a NaN size.
    if (!(view.width() > 0) || !(view.height() > 0)) return;
    if (layer) {
        // The game view's own window was drawn earlier in the frame; paint on top of it.
        ImGuiWindow* window = ImGui::FindWindowByID(static_cast<ImGuiID>(*layer));
        // A window that exists but was not drawn this frame is inactive; the shapes then go to the
        // overlay window below.
        if (window && window->Active) {
            ImDrawList& draw = *window->DrawList;
            // The new clip rectangle replaces the current one instead of being intersected with
            // it, so the overlap with the view is worked out by hand. Without it, shapes could
            // spill outside the game window's visible part.
            const ImVec4 clip = draw._ClipRectStack.Size ? draw._ClipRectStack.back() : window->ClipRect.ToVec4();
            draw.PushClipRect({std::max(clip.x, view.min_x), std::max(clip.y, view.min_y)},
                              {std::min(clip.z, view.max_x), std::min(clip.w, view.max_y)}, false);
            paint(draw, view, draw_list, view_projection);
            draw.PopClipRect();
            return;
        }
    }
    begin_paint_window("overlay", view, ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect({view.min_x, view.min_y}, {view.max_x, view.max_y}, false);
    paint(draw, view, draw_list, view_projection);
    draw.PopClipRect();
    ImGui::End();
}

void draw_log_box(const Rect& view) {
    if (!(view.width() > 0) || !(view.height() > 0)) return;
    // A tool's window, not the game's: above the mod screens, which stack under every window
    // of the GUI's own, and brought forward when it comes up, over a game window it shows in.
    begin_paint_window("log_box", view, 0);
    if (ImGui::IsWindowAppearing()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect({view.min_x, view.min_y}, {view.max_x, view.max_y}, false);
    // The clip rectangle is popped and the window ended after either outcome, which keeps ImGui's
    // stacks balanced.
    const ui::gui::GuardedPaint painted =
        ui::gui::paint_guarded(ui::gui::kNoAllowance, [&] { paint_log_box(draw, view, monospace_metrics()); });
    if (painted.outcome != ui::gui::PaintOutcome::Painted)
        sys::log_problem("gui", "the log box did not fit in memory, so it was not drawn");
    draw.PopClipRect();
    ImGui::End();
}

}  // namespace app
