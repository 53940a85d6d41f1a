/*
 * Gives the cloud screens their text styles, links, buttons, hover texts and folding sections. The
 * text functions differ just in size and colour and all end in one helper, which makes an id for
 * each line; the links and buttons set up a look and share one text button. Sizes and colours come
 * from the constants here, the current font or the current GuiContext's style, so a context must
 * exist before a call.
 */
#include "cloud/ui/screen_text.h"

#include <imgui.h>

#include <cstdint>
#include <string>

#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"
#include "ui/gui/fonts.h"

namespace cloud::ui {
namespace {

namespace parts = modui::parts;

constexpr float kHeadingSize = 18;
constexpr float kMainTextSize = 16;
constexpr float kMainHeight = 36;

const ::ui::gui::GuiStyle& style() { return ::ui::gui::GuiContext::current().style(); }

// Texts are told apart by their content and their place, so equal lines stay two nodes.
void line(std::string_view text, float size, ::ui::gui::Color32 color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The place is packed into one number, y times 65536 plus x: a line at x 20, y 100 gives
    // 6553620. Fractions are cut off. The step through a signed integer matters when a line is
    // scrolled above the screen, as casting a negative float straight to unsigned is undefined.
    // The id changes when the line moves, so it can't serve to keep state.
    const ImGuiID id = parts::mix(parts::mix(ImGui::GetID("screen_text"), text),
                                  std::uint64_t(std::int64_t(at.y) * 65536 + std::int64_t(at.x)));
    parts::text_label(text, size, 0, color, id);
}

}  // namespace

void heading_text(std::string_view text) { line(text, kHeadingSize, style().strong_text_color()); }
// Body text follows the font size in force at the call, while the small and heading styles have
// fixed sizes.
void text(std::string_view text) { line(text, ImGui::GetFontSize(), style().text_color()); }
void weak_text(std::string_view text) { line(text, ImGui::GetFontSize(), style().weak_text_color()); }
void small_text(std::string_view text) { line(text, ::ui::gui::kSmallTextSize, style().text_color()); }
void small_weak_text(std::string_view text) {
    line(text, ::ui::gui::kSmallTextSize, style().weak_text_color());
}
void strong_text(std::string_view text) { line(text, ImGui::GetFontSize(), style().strong_text_color()); }
void small_strong_text(std::string_view text) {
    line(text, ::ui::gui::kSmallTextSize, style().strong_text_color());
}
void title_text(std::string_view text, float size) { line(text, size, style().strong_text_color()); }
void colored_text(std::string_view text, ::ui::gui::Color32 color) { line(text, ImGui::GetFontSize(), color); }

void error_text(std::string_view text) { colored_text(text, kFormStatusColor); }

void space(float height) { parts::space(height); }

// The id comes from the text, so two links with equal text need separate id scopes.
bool link(std::string_view text, bool enabled) {
    parts::ButtonLook look;
    look.fill = ::ui::gui::Color32{};
    look.stroke = false;
    look.text_color = style().hyperlink_color;
    return parts::text_button(ImGui::GetID(text.data(), text.data() + text.size()), text, look, enabled).clicked;
}

bool main_button(std::string_view label, bool enabled) {
    parts::ButtonLook look = parts::ButtonLook::text_sized(kMainTextSize);
    // Zero leaves the width to the text; the height is at least 36.
    look.min_size = {0, kMainHeight};
    return parts::text_button(ImGui::GetID(label.data(), label.data() + label.size()), label, look, enabled).clicked;
}

bool small_button(std::string_view label, bool enabled, std::string_view accessible_label) {
    parts::ButtonLook look = parts::ButtonLook::text_sized(::ui::gui::kSmallTextSize);
    // The accessible label goes into the look and not into the id, which is made from the visible
    // label.
    look.label = accessible_label;
    return parts::text_button(ImGui::GetID(label.data(), label.data() + label.size()), label, look, enabled).clicked;
}

void hover_text(std::string_view text) {
    // Tests the last item drawn, so call this right after it. AllowWhenDisabled lets a greyed-out
    // button still explain itself.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled)) return;
    // ImGui wants EndTooltip only after a BeginTooltip that returned true.
    if (ImGui::BeginTooltip()) {
        ::ui::gui::label(text);
        ImGui::EndTooltip();
    }
}

// Reports the click but holds no open or closed state; the caller flips its own flag.
bool link_toggle(std::string_view text, std::string_view description) {
    parts::ButtonLook look;
    look.fill = ::ui::gui::Color32{};
    look.stroke = false;
    const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    const bool clicked = parts::text_button(id, text, look, true).clicked;
    parts::describe_button(id, text, true, description);
    return clicked;
}

bool section(std::string_view title) {
    // ImGui needs a null-terminated label, which a string_view doesn't promise.
    const std::string label(title);
    const bool open = ImGui::CollapsingHeader(label.c_str());
    ::ui::gui::AccessNode node;
    // The node is attached to the last item, so no widget may come between the header and that
    // call. ImGui remembers the open state, and a collapsing header needs no matching pop from the
    // caller.
    node.role = ::ui::gui::Role::Button;
    node.label = label;
    node.expanded = open;
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return open;
}

}  // namespace cloud::ui
