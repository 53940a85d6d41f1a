/*
 * Each drawing call takes the write lock on one widget, picks a helper by the widget's kind and
 * lets it draw, edit the widget's fields and record callbacks in the context. Nothing fires during
 * the drawing, so a helper stores a new value first and leaves the callback for later. Ids are
 * built from the owning mod and the widget's index, and they must come out the same on the next
 * frame, because fold states and the hashes of shown text are kept under them in the toolkit's
 * storage. Painting goes through the shared parts helpers, which also describe the items for
 * accessibility.
 */
#include "modui/render.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/components/pictures.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/rows.h"
#include "modui/code_block.h"
#include "modui/icons.h"
#include "modui/long_markdown.h"
#include "modui/markdown.h"
#include "modui/panel_pieces.h"
#include "modui/render_parts.h"
#include "modui/tiles.h"

namespace modui {
namespace {

namespace wk = engine::world::widget_kind;
using engine::world::Widget;
using parts::roles;

// The first line of a fold's summary, without a trailing carriage return.
std::string_view first_line(std::string_view text) {
    // Without a line feed find gives npos and substr keeps the whole text. "Plan\r\nmore" gives
    // "Plan".
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// A fold: an arrow and a clickable first line of the summary, the text under it while open.
void fold(std::uint64_t owner, std::uint64_t index, const Widget& w) {
    // The open state lives in the window's storage under this id, so a fold starts closed, and a
    // widget whose index changes does not take its state along.
    const ImGuiID id = parts::widget_id("mod_fold", owner, index);
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    bool open = memory.GetBool(id, false);
    const float side = ImGui::GetFrameHeight();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, ImGui::GetStyle().ItemSpacing.y});
    ImGui::PushOverrideID(id);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("arrow", {side, side})) open = !open;
    ImGui::RenderArrow(ImGui::GetWindowDrawList(), {at.x + side * 0.2f, at.y + side * 0.2f}, ImGui::GetColorU32(ImGuiCol_Text),
                       open ? ImGuiDir_Down : ImGuiDir_Right, 0.6f);
    ImGui::PopStyleVar();
    ImGui::SameLine();
    ui::gui::LayoutJob header = parts::text_job(first_line(w.summary), 13, 0, roles().weak);
    const ui::gui::Galley galley = ui::gui::layout(header);
    const ImVec2 text_at = ImGui::GetCursorScreenPos();
    // Centres the line beside the arrow: a side of 20 and a text height of 14 move it down by 3.
    // Text taller than the arrow starts at the top instead of above it.
    const ImVec2 text_pos(text_at.x, text_at.y + std::max(side - galley.height, 0.0f) / 2);
    // The toolkit asserts on a zero-sized invisible button, and a summary that begins with a line
    // feed has an empty first line, hence the width of at least 1.
    if (ImGui::InvisibleButton("summary", {std::max(galley.width, 1.0f), side})) open = !open;
    ui::gui::paint(*ImGui::GetWindowDrawList(), text_pos.x, text_pos.y, header, galley);
    // Must stay before any other item is made, as it describes the last one. Both buttons have
    // been handled by now, so the state reported and the body below already reflect a click of
    // this frame.
    parts::describe_button(ImGui::GetItemID(), first_line(w.summary), true, std::nullopt, open);
    ImGui::PopID();
    memory.SetBool(id, open);
    if (!open) return;
    ImGui::Indent();
    if (w.markdown)
        markdown::show(w.text, 13.5f, true);
    else
        parts::text_label(w.text, 13.5f, 20, roles().weak, parts::widget_id("mod_label", owner, index));
    ImGui::Unindent();
}

// The flags are tested in a fixed order: a summary makes a fold whatever else is set, then busy
// wins over markdown, and plain text comes last. A fold therefore ignores boxed, small and
// heading.
void label(std::uint64_t owner, std::uint64_t index, const Widget& w) {
    const parts::Roles r = roles();
    const ImGuiID id = parts::widget_id("mod_label", owner, index);
    if (!w.summary.empty()) return fold(owner, index, w);
    if (w.busy) {
        // The group makes spinner and text one item for whatever lays out the row around them.
        ImGui::BeginGroup();
        ui::gui::spinner(16);
        ImGui::SameLine();
        parts::text_label(w.text, 14, 0, r.strong, id);
        ImGui::EndGroup();
        return;
    }
    const auto box = [&](const std::function<void()>& body) {
        parts::framed_box(r.box_fill, {}, {10, 10, 8, 8}, 6, true, body);
    };
    if (w.markdown) {
        // A box cancels small: small alone gives 13 and muted, while small and boxed gives 15 and
        // not muted.
        const float size = w.boxed || !w.small ? 15 : 13;
        const bool muted = !w.boxed && w.small;
        // A long text (an assistant's answer of megabytes) is drawn only where it is in view.
        const auto draw = [&] {
            if (w.text.size() >= markdown::kLongText)
                markdown::show_long(ui::gui::GuiContext::current(), id, w.text, size, muted);
            else
                markdown::show(w.text, size, muted);
        };
        if (w.boxed)
            box(draw);
        else
            draw();
        return;
    }
    // Heading wins over small here, so a widget with both is drawn at 20 in the strong colour. The
    // box below keeps this size but uses the strong colour for every text, and returns before the
    // extra space above a heading.
    const float size = w.heading ? 20 : w.small ? 13 : 15;
    const float line_height = w.heading ? 0 : w.small ? 19 : 22;
    const ui::gui::Color32 color = w.heading ? r.strong : w.small ? r.weak : r.text;
    if (w.boxed) return box([&] { parts::text_label(w.text, size, line_height, r.strong, id); });
    if (w.heading) parts::space(8);
    parts::text_label(w.text, size, line_height, color, id);
}

// An icon wins over tab, and tab over the plain look. The click is only returned; draw_widget
// records the callback for it.
bool button(std::uint64_t owner, std::uint64_t index, const Widget& w) {
    const parts::Roles r = roles();
    const ImGuiID id = parts::widget_id("mod_button", owner, index);
    if (!w.icon.empty()) {
        const float s = r.interaction_height + 4;
        parts::ButtonLook look = parts::ButtonLook::sized({s, s});
        // The button is drawn with an empty caption, so the widget's text goes in as the label
        // that accessibility reads, and below as the tooltip.
        look.label = w.text;
        const parts::Pressed p = parts::text_button(id, "", look, w.enabled);
        // An interaction height of 20 gives a square of 24 and an inset of about 5.3 on each side
        // for the icon.
        const float inset = 0.22f * s;
        // Painted after the button so that it lies on top of the fill. The button has already
        // ended its disabled block, so the icon has to be dimmed here by hand.
        icons::paint_icon(*ImGui::GetWindowDrawList(),
                          {p.rect.Min.x + inset, p.rect.Min.y + inset, p.rect.Max.x - inset, p.rect.Max.y - inset}, w.icon,
                          parts::scaled(parts::state_foreground(p.hovered, p.held), w.enabled ? 1 : ImGui::GetStyle().DisabledAlpha));
        // The text goes through "%s" because a percent sign in it would otherwise be read as a
        // format.
        if (p.hovered && !w.text.empty()) ImGui::SetItemTooltip("%s", w.text.c_str());
        return p.clicked;
    }
    if (w.tab) {
        const ui::gui::Color32 white{255, 255, 255, 255};
        const parts::ButtonLook look{w.selected ? r.accent : ui::gui::Color32{14, 14, 14, 14}, w.selected ? white : r.text,
                                     14.5f, 8, {0, 32}, false, w.selected, {}};
        return parts::text_button(id, w.text, look, w.enabled).clicked;
    }
    return parts::text_button(id, w.text, parts::ButtonLook::rounded(7), w.enabled).clicked;
}

// Works on a copy of the tick, and the widget is written only when an enabled box changed. The new
// value is stored before the callback is recorded, so the handler finds it in place.
void checkbox(std::uint64_t owner, std::uint64_t index, Widget& w, WidgetDrawContext& context) {
    bool ticked = w.on;
    ImGui::PushOverrideID(parts::widget_id("mod_checkbox", owner, index));
    ImGui::BeginDisabled(!w.enabled);
    bool changed = ImGui::Checkbox("##tick", &ticked);
    // The id and the description have to be taken before the caption is drawn, since the caption
    // then becomes the last item.
    const ImGuiID id = ImGui::GetItemID();
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::CheckBox;
    node.label = w.text;
    node.enabled = w.enabled;
    node.checked = ticked;
    ui::gui::GuiContext::current().describe_last_item(std::move(node), id);
    ImGui::SameLine();
    ui::gui::job_label(parts::text_job(w.text, 15, 0, roles().text));
    // The caption ticks the box too.
    if (w.enabled && ImGui::IsItemClicked()) {
        // The box was drawn above with the old value, so a click on the caption shows in it from
        // the next frame.
        ticked = !ticked;
        changed = true;
    }
    ImGui::EndDisabled();
    ImGui::PopID();
    if (changed && w.enabled) {
        w.on = ticked;
        parts::add_callback(context, "when_clicked", owner, w.when_clicked);
    }
}

// Describes the field drawn just before, so no other item may come between. A disabled field
// offers no focus action.
void described_field(ImGuiID id, ui::gui::Role role, const std::string& hint, bool enabled) {
    ui::gui::AccessNode node;
    node.role = role;
    if (!hint.empty()) node.placeholder = hint;
    node.enabled = enabled;
    if (enabled) node.actions.push_back(ui::gui::AccessAction::Focus);
    ui::gui::GuiContext::current().describe_last_item(std::move(node), id);
}

// A box that holds the keys edits the toolkit's own copy of its text. When the script changed
// the text since the box last showed it (the assistant empties its box after sending), the box
// starts again from the script's text and keeps the keys.
ImGuiID shown_text_key(ImGuiID item) { return ImHashStr("shown_text", 0, item); }
// For a size of 0 ImHashStr reads up to a terminator, which std::string guarantees and a
// string_view would not. The cast is there because the storage holds ints.
int text_hash(const std::string& text) { return int(ImHashStr(text.data(), text.size())); }

// Call it before the field is drawn, with note_shown_text after it. Typing changes the text inside
// the field call and is noted right away, so a different hash here means a change from outside:
// after "hi" was shown and the script set "", the hashes differ and the field restarts. A field
// without the keys needs nothing, as it reads the text afresh.
void take_script_text(ImGuiID item, const std::string& text) {
    if (ImGui::GetActiveID() != item || text_hash(text) == ImGui::GetStateStorage()->GetInt(shown_text_key(item))) return;
    ImGui::ClearActiveID();
    ui::gui::activate_field(item, true);
}

void note_shown_text(ImGuiID item, const std::string& text) {
    ImGui::GetStateStorage()->SetInt(shown_text_key(item), text_hash(text));
}

void text_box(std::uint64_t owner, std::uint64_t index, Widget& w, const std::string& hint, bool focused,
              WidgetDrawContext& context) {
    // The pushed id seeds both GetID and the field itself, so the label given to the two must stay
    // identical or focus and text checks would address another item.
    ImGui::PushOverrideID(parts::widget_id("mod_text_box", owner, index));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10, 6});
    ImGui::BeginDisabled(!w.enabled);
    // Activated directly: the toolkit's own focus request looks only in the panel region that
    // holds the keys, and any window focused later in the frame cancels it.
    const ImGuiID field = ImGui::GetID("##text");
    if (focused && w.enabled) ui::gui::activate_field(field);
    take_script_text(field, w.text);
    ImGui::SetNextItemWidth(ui::gui::available_width());
    // Typed text lands in w.text as it is edited; the return value is true for Enter alone.
    const bool entered = ImGui::InputTextWithHint("##text", hint.c_str(), &w.text, ImGuiInputTextFlags_EnterReturnsTrue);
    note_shown_text(field, w.text);
    described_field(field, ui::gui::Role::TextInput, hint, w.enabled);
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopID();
    // Enter ends the typing and sends; leaving the box another way sends nothing.
    if (entered && w.enabled) parts::add_callback(context, "when_submitted", owner, w.when_submitted);
}

void text_area(std::uint64_t owner, std::uint64_t index, Widget& w, const std::string& hint, bool focused,
               WidgetDrawContext& context) {
    ImGui::PushOverrideID(parts::widget_id("mod_text_area", owner, index));
    const ImGuiID editor = ImGui::GetID("##area");
    // Enter sends instead of breaking the line, however often it was pressed; Shift+Enter
    // stays with the editor.
    const bool submitted = w.enabled && ImGui::GetActiveID() == editor &&
                           (ui::gui::take_key_presses(ImGuiKey_Enter) + ui::gui::take_key_presses(ImGuiKey_KeypadEnter)) > 0;
    ImGui::BeginDisabled(!w.enabled);
    if (focused && w.enabled) ui::gui::activate_field(editor);
    take_script_text(editor, w.text);
    // Three lines of text plus the frame padding: a line height of 15 and a padding of 3 give 51.
    const float height = 3 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    ImGui::InputTextMultiline("##area", &w.text, {ui::gui::available_width(), height});
    note_shown_text(editor, w.text);
    described_field(editor, ui::gui::Role::MultilineTextInput, hint, w.enabled);
    // The multiline field has no hint of its own, so it is painted at the place of the first
    // character until there is text. This stays inside the disabled block, which dims its colour.
    if (w.text.empty() && !hint.empty()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        ImGui::GetWindowDrawList()->AddText({at.x + padding.x, at.y + padding.y}, ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                            hint.c_str());
    }
    ImGui::EndDisabled();
    ImGui::PopID();
    // Recorded after the editor ran, so w.text already holds this frame's edits.
    if (submitted) parts::add_callback(context, "when_submitted", owner, w.when_submitted);
}

// Without a path or a texture it returns before any layout, so the widget takes up no height.
void image(const wk::Image& payload) {
    if (!payload.path) return;
    const ui::components::TextureHandle texture = ui::components::image_texture(ui::gui::GuiContext::current(), payload.path->string());
    if (!texture) return;
    const auto [width, height] = image_fit(texture->width(), texture->height(), ui::gui::available_width());
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 at = window->DC.CursorPos;
    const ImRect rect(at, {at.x + width, at.y + height});
    // The space is reserved even when the image is scrolled out of view and not painted, which
    // keeps the scroll height steady.
    ImGui::ItemSize(rect);
    if (ImGui::ItemAdd(rect, 0))
        window->DrawList->AddImageRounded(texture->id().to_imgui(), rect.Min, rect.Max, {0, 0}, {1, 1},
                                          parts::paint_color({255, 255, 255, 255}), 12);
    parts::space(6);
}

// Two buttons side by side with ids derived from one widget id: the first fires when_clicked, the
// second only opens the menu.
void choice_button(std::uint64_t owner, std::uint64_t index, Widget& w, const wk::ChoiceButton& payload,
                   WidgetDrawContext& context) {
    const float h = roles().interaction_height;
    const ImGuiID id = parts::widget_id("mod_choice", owner, index);
    // SameLine reads the spacing when it is called, so the 1 point gap needs this style to last
    // until both halves are drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {1, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    const bool clicked = parts::text_button(parts::mix(id, "main"), w.text, {}, w.enabled).clicked;
    ImGui::SameLine();
    parts::ButtonLook look = parts::ButtonLook::sized({0.8f * h, h});
    look.label = "Choose what this button does";
    const parts::Pressed menu = parts::text_button(parts::mix(id, "menu"), "", look, w.enabled);
    if (menu.hovered) ImGui::SetItemTooltip("Choose what this button does");
    // The arrow is 8 wide and 5 high around the centre of the button, from 2 above it to 3 below.
    const ImVec2 c = menu.rect.GetCenter();
    ImGui::GetWindowDrawList()->AddTriangleFilled({c.x - 4, c.y - 2}, {c.x + 4, c.y - 2}, {c.x, c.y + 3},
                                                  parts::paint_color(parts::state_foreground(menu.hovered, menu.held)));
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    if (clicked) parts::add_callback(context, "when_clicked", owner, w.when_clicked);
    // Opening and beginning the popup must happen under the same pushed id, or the name would not
    // match. If no choice menu is registered the popup is empty.
    ImGui::PushOverrideID(id);
    if (menu.clicked) ImGui::OpenPopup("choices");
    if (ImGui::BeginPopup("choices")) {
        if (const auto& choice_menu = panel_pieces().choice_menu) choice_menu(payload.choices, w.text);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void code(std::uint64_t owner, std::uint64_t index, const Widget& w, const wk::Code& payload,
          WidgetDrawContext& context) {
    ui::gui::LayoutJob job = context.highlight(w.text, payload.lang, ui::gui::TextFace::Monospace, 13, roles().dark_mode);
    // The 12 are the box's left and right margins of 6 each: 300 available leaves 288 for the
    // code. In a very narrow region the width stays at 1 or more.
    job.wrap_width = std::max(ui::gui::available_width() - 12, 1.0f);
    const std::size_t lines = code_line_count(w.text);
    // A text of another length starts again in its default state.
    ImGui::PushOverrideID(parts::mix(parts::widget_id("mod_code", owner, index), std::uint64_t(w.text.size())));
    // Only the part from ### on counts for the id, so the line count in the title can change
    // without making a new header.
    const std::string title = fmt::format("Code ({} lines)###code", lines);
    // Applies until the header has a stored state: 12 lines start open, 13 start closed.
    if (ImGui::CollapsingHeader(title.c_str(), lines < 13 ? ImGuiTreeNodeFlags_DefaultOpen : 0)) {
        const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
        parts::framed_box(std::nullopt, style.noninteractive.bg_stroke, {6, 6, 6, 6}, style.noninteractive.rounding, true, [&] {
            code_block_body(job, w);
        });
    }
    ImGui::PopID();
}

}  // namespace

// "a\nb" and "a\nb\n" both count 2, "\n" counts 1 and an empty text 0.
std::size_t code_line_count(std::string_view text) {
    if (text.empty()) return 0;
    return std::size_t(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
}

// Shrinks to at most 420 by 236 with the proportions kept, and never enlarges: 840 x 400 with 600
// available is scaled by 0.5 to 420 x 200. Sizes of 0 or less return early, before the division,
// and a negative available width gives 0 x 0.
std::pair<float, float> image_fit(int width, int height, float available) {
    if (width <= 0 || height <= 0) return {0, 0};
    const float scale = std::min({std::min(available, 420.0f) / float(width), 236.0f / float(height), 1.0f});
    return {float(width) * std::max(scale, 0.0f), float(height) * std::max(scale, 0.0f)};
}

void draw_widget(std::uint64_t owner, std::uint64_t index, const rune::Value& handle, bool focused,
                 WidgetDrawContext& context) {
    const auto shared = rune::Shared<Widget>::from(handle);
    if (!shared) return;
    // The lock is held until the function returns, so nothing called from the helpers may borrow
    // the same widget again. A widget in use elsewhere is skipped for this frame.
    const auto taken = shared->try_write();
    if (!taken) return;
    Widget& w = **taken;
    if (!w.visible) return;
    // A copy, so the payload stays valid while the helpers write to w.
    const engine::world::WidgetKind kind = w.kind;
    // The chain has no final else: a kind without a branch compiles and draws nothing.
    std::visit(
        [&](const auto& payload) {
            using K = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<K, wk::Label>) {
                label(owner, index, w);
            } else if constexpr (std::is_same_v<K, wk::Button>) {
                if (button(owner, index, w)) parts::add_callback(context, "when_clicked", owner, w.when_clicked);
            } else if constexpr (std::is_same_v<K, wk::Checkbox>) {
                checkbox(owner, index, w, context);
            } else if constexpr (std::is_same_v<K, wk::TextBox>) {
                text_box(owner, index, w, payload.hint, focused, context);
            } else if constexpr (std::is_same_v<K, wk::TextArea>) {
                text_area(owner, index, w, payload.hint, focused, context);
            } else if constexpr (std::is_same_v<K, wk::ModelPicker>) {
                if (const auto& model_picker = panel_pieces().model_picker) model_picker(context.saves);
            } else if constexpr (std::is_same_v<K, wk::Separator>) {
                ImGui::Separator();
            } else if constexpr (std::is_same_v<K, wk::Image>) {
                image(payload);
            } else if constexpr (std::is_same_v<K, wk::ChoiceButton>) {
                choice_button(owner, index, w, payload, context);
            } else if constexpr (std::is_same_v<K, wk::Code>) {
                code(owner, index, w, payload, context);
            } else if constexpr (std::is_same_v<K, wk::Card>) {
                draw_card(owner, index, w, payload, context);
            } else if constexpr (std::is_same_v<K, wk::Tile>) {
                draw_tile(owner, index, w, payload, context);
            }
        },
        kind);
}

}  // namespace modui
