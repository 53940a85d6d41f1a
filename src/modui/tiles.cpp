/*
 * Draws two kinds of clickable widget: a card, which is a framed title and description, and a tile
 * with a picture, text and small buttons over it. A tile's menu entries are first sorted into a
 * play entry, a recommend entry and the rest, which decide the buttons it gets. Its texts are then
 * laid out, its parts hit-tested, everything painted, and only then are clicks acted on. A pick is
 * stored in the widget and queued as a callback on the draw context. The open menu lives in one
 * record shared by the tiles, so it outlasts the frame that opened it.
 */
#include "modui/tiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text.h"
#include "base/unicode.h"
#include "engine/world/panels.h"
#include "engine/world/ui_objects.h"
#include "rune/value_helpers.h"
#include "ui/components/pictures.h"
#include "ui/gui/context.h"
#include "ui/gui/rows.h"
#include "modui/card_actions.h"
#include "modui/markdown.h"
#include "modui/render_parts.h"

namespace modui {
namespace {

using engine::world::Widget;
namespace wk = engine::world::widget_kind;

constexpr std::array<std::string_view, 3> kPlayEntries{"Download & Play", "Install", "Play"};
constexpr std::array<std::string_view, 2> kRecommendEntries{"Remove your recommendation", "Recommend to others"};
constexpr std::string_view kRecommended = "Remove your recommendation";

// Encodes a linear channel with the sRGB curve: 0 gives 0, 0.5 gives 188 and 1 gives 255. Values
// outside 0 to 1 are clamped first.
std::uint8_t srgb_byte(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float encoded = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
    return std::uint8_t(std::clamp(std::round(encoded * 255), 0.0f, 255.0f));
}

// Which tile's menu is open, where, and since which frame: one record for the whole GUI.
struct TileMenuRecord {
    // Empty while no menu is open. As it holds a single id, opening one tile's menu closes
    // another's.
    std::optional<ImGuiID> menu;
    ImVec2 at;
    // Lets `tile_menu` tell the click that opened the menu from a later one outside it.
    int opened_frame = 0;
};
// Only the address serves, as the key of the attachment; the value is not read.
const char kTileMenuKey = 0;  // "open_tile_menu"

// The record is made on first use and owned by the GUI context's slot. The cast relies on nothing
// else storing another type under this key.
TileMenuRecord& tile_menu_record() {
    std::shared_ptr<void>& slot = ui::gui::GuiContext::current().attachment(&kTileMenuKey);
    if (!slot) slot = std::make_shared<TileMenuRecord>();
    return *static_cast<TileMenuRecord*>(slot.get());
}

// A clickable part of a tile over the tile itself; the part wins the pointer.
parts::Pressed tile_part(ImGuiID id, const ImRect& rect) {
    // A part that is clipped away keeps its rectangle but reports neither hover nor click. `NoNav`
    // keeps keyboard and gamepad navigation from stopping at it.
    parts::Pressed p;
    p.rect = rect;
    if (ImGui::ItemAdd(rect, id, nullptr, ImGuiItemFlags_NoNav)) p.clicked = ImGui::ButtonBehavior(rect, id, &p.hovered, &p.held);
    return p;
}

void paint_centred(ImDrawList& painter, const ImRect& rect, std::string_view text, float size, ui::gui::Color32 color) {
    ui::gui::LayoutJob job = parts::text_job(text, size, 0, color);
    const ui::gui::Galley g = ui::gui::layout(job);
    ui::gui::paint(painter, rect.GetCenter().x - g.width / 2, rect.GetCenter().y - g.height / 2, job, g);
}

// Text laid out but not yet painted: its height places the text below it and its size gives the
// link's clickable area, while painting waits until the backgrounds are down. The job stays with
// the galley because painting needs both.
struct PlacedText {
    ui::gui::LayoutJob job;
    ui::gui::Galley galley;
    ImVec2 at;
    float bottom() const { return at.y + galley.height; }
};

PlacedText place(std::string_view text, float size, ui::gui::Color32 color, float wrap, std::size_t rows, ImVec2 at) {
    PlacedText t{parts::text_job(text, size, 0, color), {}, at};
    // The limits go into the job before `layout`, since the galley is computed from them.
    t.job.wrap_width = wrap;
    t.job.max_rows = rows;
    t.galley = ui::gui::layout(t.job);
    return t;
}

// The tile's menu while the record names it; returns the entry picked in it.
std::optional<std::string> tile_menu(ImGuiID menu, const std::vector<std::string>& entries) {
    TileMenuRecord& record = tile_menu_record();
    // Each tile with further entries asks every frame, and only the one whose id is recorded draws
    // a menu.
    if (record.menu != menu) return std::nullopt;
    const ImGuiStyle& style = ImGui::GetStyle();
    // `at` is the tile's top right corner when the menu was opened: for a corner at (600, 100) the
    // menu stands at (420, 132).
    ImGui::SetNextWindowPos({record.at.x - 180, record.at.y + 32});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_PopupBg]);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
    // The id in the name gives each tile's menu an ImGui window of its own.
    const std::string name = fmt::format("##tile_menu {:08x}", menu);
    std::optional<std::string> picked;
    constexpr ImGuiWindowFlags kMenu = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin(name.c_str(), nullptr, kMenu)) {
        // Raised again each frame while open, so that a window brought forward meanwhile doesn't
        // cover it.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // An item without height that keeps the self-sizing window's content at least 170 wide.
        ImGui::Dummy({170, 0});
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (parts::text_button(parts::mix(menu, std::uint64_t(i)), entries[i], parts::ButtonLook::text_sized(15), true).clicked)
                picked = entries[i];
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const bool any_click = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                               ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
        const bool outside = !window->Rect().Contains(ImGui::GetMousePos());
        // A pick closes the menu, and so does a press of any of the three buttons outside it. The
        // opening frame is exempt: the press that opened the menu lies outside it and would close
        // it at once.
        if (picked || (any_click && outside && ImGui::GetFrameCount() != record.opened_frame)) record.menu.reset();
    }
    // ImGui wants `End` even when `Begin` returned false, so it and the pops stand outside the
    // condition.
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return picked;
}

// The entry is stored before the callback is queued, so the handler can find it in the widget. It
// is stored even when no handler is set.
void choose(Widget& w, std::uint64_t owner, const std::string& entry, WidgetDrawContext& context) {
    w.chosen = entry;
    parts::add_callback(context, "when_chosen", owner, w.when_chosen);
}

}  // namespace

// An available width of 200 or less, or one that isn't finite, gives a tile 200 wide; below 500
// one tile takes the whole width. From 500 on, columns are counted in cells of 256 including a gap
// of 12: a width of 1036 gives floor(1048 / 256) = 4 columns of (1036 - 36) / 4 = 250.
TileSize tile_size(float available, bool has_namespace, bool has_summary) {
    float w = std::isfinite(available) && available > 200 ? available : 200;
    if (w >= 500) {
        const float columns = std::max(1.0f, std::floor((w + 12) / 256));
        w = std::clamp((w - (columns - 1) * 12) / columns, 220.0f, 320.0f);
    }
    // The picture is 16:9 within limits: a width of 320 gives 180, while 200 would give 112.5 and
    // is raised to 135.
    const float picture = std::clamp(w * 9 / 16, 135.0f, 210.0f);
    // Below the picture, 18 is reserved for the namespace line and 78 or 42 for the rest,
    // depending on whether there is a summary. With both, a width of 320 gives a height of 180 +
    // 18 + 78 = 276.
    return {w, picture, picture + (has_namespace ? 18.0f : 0.0f) + (has_summary ? 78.0f : 42.0f)};
}

// The same text gets the same colour each time, as only the hue comes from its hash, which may
// wrap around. "A" gives 7 * 31 + 65 = 282, so a hue of 282 degrees, or 4.7 sixths of the circle,
// which is case 4, a purple. The cast to an unsigned byte keeps the result the same where `char`
// is signed.
ui::gui::Color32 placeholder_color(std::string_view text) {
    std::uint32_t h = 7;
    for (const char c : text) h = h * 31 + std::uint8_t(c);
    const float hue = float(h % 360) / 360 * 6, s = 0.45f, v = 0.45f;
    const float c = v * s, x = c * (1 - std::abs(std::fmod(hue, 2.0f) - 1)), m = v - c;
    std::array<float, 3> rgb{};
    switch (int(hue)) {
        case 0: rgb = {c, x, 0}; break;
        case 1: rgb = {x, c, 0}; break;
        case 2: rgb = {0, c, x}; break;
        case 3: rgb = {0, x, c}; break;
        case 4: rgb = {x, 0, c}; break;
        default: rgb = {c, 0, x}; break;
    }
    // The mix is treated as linear light and encoded here, so the bytes come out brighter than 255
    // times the channel.
    return {srgb_byte(rgb[0] + m), srgb_byte(rgb[1] + m), srgb_byte(rgb[2] + m), 255};
}

// Takes the first code point, not the first byte, so a letter of several bytes isn't cut. Invalid
// input is repaired before decoding.
std::string placeholder_initial(std::string_view text) {
    if (text.empty()) return "?";
    const std::string valid = base::to_valid_utf8(text);
    std::size_t end = 0;
    base::decode_utf8(valid, end);
    return base::upper_case(std::string_view(valid).substr(0, end));
}

// A menu that isn't a list, or can't be read now, gives no entries, and so a tile without buttons.
TileEntries tile_entries(const rune::Value& menu) {
    TileEntries out;
    if (!menu.is(rune::Kind::Vec)) return out;
    const auto items = rune::read_items(menu);
    if (!items) return out;
    std::vector<std::string> texts = engine::world::collect_choices(*items);
    const auto among = [](const auto& set, const std::string& entry) { return std::ranges::find(set, entry) != set.end(); };
    for (const std::string& entry : texts) {
        // The comparison is exact, and the first match in the menu's order wins, not in the
        // array's: a menu of "Play" then "Install" puts "Play" on the button.
        if (!out.play && among(kPlayEntries, entry)) out.play = entry;
        if (!out.recommend && among(kRecommendEntries, entry)) out.recommend = entry;
    }
    // `texts` is moved from here, so this has to follow the loop; the entries picked above are
    // copies.
    out.others = extra_card_actions(std::move(texts));
    return out;
}

// Cuts at the last mark: "Sky · @old · @core" gives "Sky · @old" and "core", without the "@". Both
// results are views into `text`, which must outlive them.
std::pair<std::string_view, std::optional<std::string_view>> split_namespace(std::string_view text) {
    constexpr std::string_view kMark = " \u00B7 @";
    const std::size_t at = text.rfind(kMark);
    if (at == std::string_view::npos) return {text, std::nullopt};
    return {text.substr(0, at), text.substr(at + kMark.size())};
}

// The box is drawn first because its height is known only once the texts are in it; the returned
// rectangle then becomes the clickable item.
void draw_card(std::uint64_t owner, std::uint64_t index, Widget& w, const wk::Card& card, WidgetDrawContext& context) {
    const parts::Roles r = parts::roles();
    const ImGuiID id = parts::widget_id("mod_card", owner, index);
    const ImRect rect = parts::framed_box(r.box_fill, {}, {16, 16, 12, 12}, 10, true, [&] {
        parts::text_label(w.text, 19, 0, r.strong, parts::mix(id, "title"));
        if (!card.description.empty()) parts::text_label(card.description, 14, 0, r.weak, parts::mix(id, "description"));
    });
    // Nothing lies over a card, and an item that allows overlap is hovered only from its second
    // frame under the pointer: a click that comes with the pointer's arrival would be lost.
    if (!ImGui::ItemAdd(rect, id)) return;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held);
    parts::describe_button(id, w.text, w.enabled, card.description);
    // The outline is inset by half its thickness of 1.5, so it stays inside the card.
    if (hovered)
        ImGui::GetWindowDrawList()->AddRect({rect.Min.x + 0.75f, rect.Min.y + 0.75f}, {rect.Max.x - 0.75f, rect.Max.y - 0.75f},
                                            parts::paint_color(r.accent), 10, 0, 1.5f);
    // A disabled card still shows its hover outline but queues nothing.
    if (clicked && w.enabled) parts::add_callback(context, "when_clicked", owner, w.when_clicked);
}

void draw_tile(std::uint64_t owner, std::uint64_t index, Widget& w, const wk::Tile& tile, WidgetDrawContext& context) {
    const parts::Roles r = parts::roles();
    const TileEntries entries = tile_entries(w.menu);
    const auto [title, name_space] = split_namespace(w.text);
    const std::string summary = plain_summary(tile.details);
    const TileSize size = tile_size(ui::gui::available_width(), name_space.has_value(), !summary.empty());
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Read before `ItemSize` moves the cursor on; the rectangles below are all measured from this
    // point.
    const ImVec2 at = window->DC.CursorPos;
    const ImRect R(at, {at.x + size.width, at.y + size.height});
    const ImRect P(at, {at.x + size.width, at.y + size.picture});
    const ImGuiID id = parts::widget_id("mod_tile", owner, index);
    const ImGuiID menu_id = parts::mix(id, "tile_menu");
    // The space is taken even when the tile is clipped, so the layout and scroll range don't
    // change as it leaves the view. The parts over the tile take no space of their own.
    ImGui::ItemSize(R);
    std::optional<std::string> picked;
    if (ImGui::ItemAdd(R, id)) {
        // Describes the item just added, so it has to come before any part is added; the same
        // holds for each part below.
        parts::describe_button(id, w.text, w.enabled, summary);

        // The text column, laid out first so the link can be hit-tested.
        const float left = R.Min.x + 12, wrap = std::max(size.width - 24, 40.0f);
        const PlacedText title_text = place(title, 15.5f, r.strong, wrap, 1, {left, P.Max.y + 10});
        std::optional<PlacedText> link;
        if (name_space) link = place(fmt::format("@{}", *name_space), 13, r.link, wrap, 0, {left, title_text.bottom() + 2});
        std::optional<PlacedText> summary_text;
        if (!summary.empty())
            summary_text = place(summary, 13, r.weak, wrap, 2, {left, (link ? link->bottom() : title_text.bottom()) + 4});

        // Each button keeps 8 points from its edges: the menu button starts 34 from the right and
        // is 26 wide, and the play button starts 36 above the picture's bottom and is 28 high.
        const ImVec2 menu_at(R.Max.x - 34, R.Min.y + 8), play_at(R.Max.x - 46, P.Max.y - 36), heart_at(R.Min.x + 8, R.Min.y + 8);
        parts::Pressed menu_button, play, heart, link_part;
        if (!entries.others.empty()) {
            menu_button = tile_part(parts::mix(id, "menu_btn"), ImRect(menu_at, {menu_at.x + 26, menu_at.y + 20}));
            parts::describe_button(parts::mix(id, "menu_btn"), "More actions", w.enabled);
        }
        if (entries.play) {
            play = tile_part(parts::mix(id, "play_btn"), ImRect(play_at, {play_at.x + 38, play_at.y + 28}));
            parts::describe_button(parts::mix(id, "play_btn"), *entries.play, w.enabled);
        }
        if (entries.recommend) {
            heart = tile_part(parts::mix(id, "rec_btn"), ImRect(heart_at, {heart_at.x + 26, heart_at.y + 22}));
            parts::describe_button(parts::mix(id, "rec_btn"), *entries.recommend, w.enabled);
        }
        if (link) {
            // Only the text as laid out is clickable, not the rest of its line.
            const ImRect rect(link->at, {link->at.x + link->galley.width, link->bottom()});
            link_part = tile_part(parts::mix(id, "ns_link"), rect);
            parts::describe_button(parts::mix(id, "ns_link"), fmt::format("@{}", *name_space), w.enabled);
        }
        // The tile's own buttons come first, so that they take the pointer from the tile under
        // them; the tile then needs no overlap, which would hold its hover back a frame and lose
        // a click that comes with the pointer's arrival on its picture.
        bool hovered = false, held = false;
        const bool clicked = ImGui::ButtonBehavior(R, id, &hovered, &held);
        const ImGuiIO& io = ImGui::GetIO();
        const bool secondary = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
        // True in the single frame in which the press reaches half a second, so holding on doesn't
        // open the menu again and again.
        const bool long_touched = held && hovered && io.MouseDownDuration[0] >= 0.5f && io.MouseDownDurationPrev[0] < 0.5f;
        // A part under the pointer takes the hover from the tile, so the parts count too;
        // otherwise the highlight and tooltip would vanish over a button.
        const bool over = hovered || menu_button.hovered || play.hovered || heart.hovered || link_part.hovered;

        ImDrawList& painter = *window->DrawList;
        painter.AddRectFilled(R.Min, R.Max, parts::paint_color(over ? r.hover_fill : parts::scaled(r.box_fill, 0.6f)), 12);
        const ui::components::TextureHandle texture =
            tile.image ? ui::components::image_texture(ui::gui::GuiContext::current(), tile.image->string()) : ui::components::TextureHandle{};
        // Without a texture, or with one of no size, which would divide by zero below, the
        // placeholder is painted.
        if (texture && texture->width() > 0 && texture->height() > 0) {
            const float tw = float(texture->width()), th = float(texture->height());
            // The larger ratio makes the picture cover its area, and the overflow is cropped
            // evenly on both sides. A 400 by 400 texture in 320 by 180 is scaled by 0.8, so `fu`
            // is 1 and `fv` is 180 / 320 = 0.5625, showing v from 0.21875 to 0.78125.
            const float scale = std::max(size.width / tw, size.picture / th);
            const float fu = size.width / (tw * scale), fv = size.picture / (th * scale);
            painter.AddImageRounded(texture->id().to_imgui(), P.Min, P.Max, {0.5f - fu / 2, 0.5f - fv / 2},
                                    {0.5f + fu / 2, 0.5f + fv / 2}, parts::paint_color({255, 255, 255, 255}), 12,
                                    ImDrawFlags_RoundCornersTop);
        } else {
            // The colour comes from the widget's whole text, namespace included, not from the
            // title alone.
            painter.AddRectFilled(P.Min, P.Max, parts::paint_color(placeholder_color(w.text)), 12, ImDrawFlags_RoundCornersTop);
            paint_centred(painter, P, placeholder_initial(w.text), 48, {220, 220, 220, 220});
        }
        if (over)
            painter.AddRect({R.Min.x + 1, R.Min.y + 1}, {R.Max.x - 1, R.Max.y - 1}, parts::paint_color(r.accent), 12, 0, 2);
        const ui::gui::Color32 white{255, 255, 255, 255}, shade{0, 0, 0, 150};
        // The conditions match those of the hit tests above, so each button is painted on the
        // rectangle that was tested.
        if (!entries.others.empty()) {
            const ImRect& b = menu_button.rect;
            painter.AddRectFilled(b.Min, b.Max, parts::paint_color(shade), 6);
            for (const float dx : {-6.0f, 0.0f, 6.0f})
                painter.AddCircleFilled({b.GetCenter().x + dx, b.GetCenter().y}, 2, parts::paint_color(white));
        }
        if (entries.play) {
            const ImRect& b = play.rect;
            if (play.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            painter.AddRectFilled(b.Min, b.Max, parts::paint_color(play.hovered ? parts::scaled(r.accent, 1.15f) : r.accent), 8);
            painter.AddRect({b.Min.x + 0.75f, b.Min.y + 0.75f}, {b.Max.x - 0.75f, b.Max.y - 0.75f},
                            parts::paint_color({200, 200, 200, 200}), 8, 0, 1.5f);
            paint_centred(painter, b, "\u25B6", 15, white);
        }
        if (entries.recommend) {
            const ImRect& b = heart.rect;
            painter.AddRectFilled(b.Min, b.Max, parts::paint_color(shade), 6);
            // The entry on offer tells the state: one that removes the recommendation means it was
            // given, so the heart is filled.
            const bool recommended = *entries.recommend == kRecommended;
            paint_centred(painter, b, recommended ? "\u2665" : "\u2661", 15, recommended ? ui::gui::Color32{245, 90, 110, 255} : white);
        }
        // Absent texts are null and skipped. They point at locals of this block and are painted
        // after the fills, which would otherwise cover them.
        const std::array<const PlacedText*, 3> texts{&title_text, link ? &*link : nullptr,
                                                     summary_text ? &*summary_text : nullptr};
        for (const PlacedText* t : texts)
            if (t) ui::gui::paint(painter, t->at.x, t->at.y, t->job, t->galley);
        if (link_part.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

        if (over && !tile.details.empty()) {
            ImGui::SetNextWindowSizeConstraints({0, 0}, {340, FLT_MAX});
            if (ImGui::BeginTooltip()) {
                // The wrap width leaves room for the padding within the limit of 340: a padding of
                // 8 leaves 324.
                const float inner = 340 - 2 * ImGui::GetStyle().WindowPadding.x;
                ui::gui::LayoutJob heading = parts::text_job(w.text, 18, 0, r.strong);
                heading.wrap_width = inner;
                ui::gui::job_label(heading);
                ui::gui::LayoutJob details = parts::text_job(tile.details, 14, 0, r.text);
                details.wrap_width = inner;
                ui::gui::job_label(details);
                ImGui::EndTooltip();
            }
        }

        // A disabled tile is still painted, highlighted and given its tooltip; only its actions
        // are held back.
        if (w.enabled) {
            if (clicked) parts::add_callback(context, "when_clicked", owner, w.when_clicked);
            if (play.clicked) picked = entries.play;
            if (heart.clicked) picked = entries.recommend;
            if (link_part.clicked) {
                const std::string more = fmt::format("More from @{}", *name_space);
                // The link is a shortcut to a menu entry: for "@core" it picks "More from @core"
                // if the menu has it, and otherwise does nothing.
                if (std::ranges::find(entries.others, more) != entries.others.end()) picked = more;
            }
            if (!entries.others.empty() && (menu_button.clicked || long_touched || secondary)) {
                TileMenuRecord& record = tile_menu_record();
                // Replaces whatever menu was open. The corner is kept as it is now, so the menu
                // stays in place if the tile scrolls.
                record = {menu_id, {R.Max.x, R.Min.y}, ImGui::GetFrameCount()};
            }
        }
    }
    // This and the menu stand outside the visibility check, so an open menu keeps working while
    // its tile is clipped.
    if (picked) choose(w, owner, *picked, context);
    if (!entries.others.empty() && w.enabled)
        if (std::optional<std::string> entry = tile_menu(menu_id, entries.others)) choose(w, owner, *entry, context);
}

}  // namespace modui
