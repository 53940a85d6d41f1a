/*
 * Draws widgets through the toolkit and follows each with an accessibility node carrying its role,
 * name and state. The node is attached to the item drawn last, so the description has to come
 * straight after the widget, before another item is submitted. Disabled widgets are still drawn
 * and described, but report no click or change.
 */
#include "ui/gui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "ui/gui/char_index.h"
#include "ui/gui/context.h"

namespace ui::gui {
namespace {

// The toolkit shows nothing from "##" on and uses it for the id only: "Save##2" gives "Save".
// Without "##", `find` returns npos and the whole label is kept.
std::string visible_part(std::string_view label) {
    const size_t hidden = label.find("##");
    return std::string(label.substr(0, hidden));
}

void describe(Role role, std::optional<std::string> name, bool enabled = true, std::uint32_t id = 0) {
    AccessNode node;
    node.role = role;
    node.label = std::move(name);
    node.enabled = enabled;
    GuiContext::current().describe_last_item(std::move(node), id);
}

}  // namespace

bool button(std::string_view label, const ButtonOptions& options) {
    // The toolkit wants a terminated string, which a string_view does not promise, hence the copy.
    const std::string text(label);
    ImGui::BeginDisabled(!options.enabled);
    const bool clicked = ImGui::Button(text.c_str());
    ImGui::EndDisabled();
    describe(Role::Button, options.accessible_label ? options.accessible_label : visible_part(label), options.enabled);
    return clicked && options.enabled;
}

std::string ellipsized(const std::string& text, float width) {
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    std::size_t end = text.size();
    std::string cut;
    // Drops one more character from the end on each pass and measures again with the ellipsis:
    // "abc" tries "ab…", "a…", then "…". That last one is returned even if it is still too wide.
    do {
        end = previous_char_boundary(text, end);
        cut = text.substr(0, end) + "\u2026";
    } while (end > 0 && ImGui::CalcTextSize(cut.c_str()).x > width);
    return cut;
}

void label(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // Plain text has no id of its own: name it after its window, its content and its place in
    // the window's content, so that two equal texts of one window stay two nodes.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 corner = ImGui::GetItemRectMin();
    // Adding the scroll keeps the id steady while the window scrolls: text at y 300 in a window at
    // 100 gives 200, and after scrolling by 50 it is 250 - 100 + 50 = 200 again.
    const float place[2] = {corner.x - window->Pos.x + window->Scroll.x, corner.y - window->Pos.y + window->Scroll.y};
    const ImGuiID id = ImHashData(place, sizeof place, ImGui::GetID(text.data(), text.data() + text.size()));
    describe(Role::Label, std::string(text), true, id);
}

bool text_field(std::string_view id, std::string& text, std::string_view hint) {
    const std::string id_text(id), hint_text(hint);
    const bool changed = ImGui::InputTextWithHint(id_text.c_str(), hint_text.c_str(), &text);
    AccessNode node;
    node.role = Role::TextInput;
    // An id such as "##search" has no visible part; the node then gets no label and only the hint,
    // if there is one, describes it.
    if (std::string shown = visible_part(id); !shown.empty()) node.label = std::move(shown);
    if (!hint.empty()) node.placeholder = hint_text;
    GuiContext::current().describe_last_item(std::move(node));
    return changed;
}

namespace {

// A check box or a radio button: the checked state goes to the accessibility tree too.
void describe_choice(std::string_view label, std::string_view accessible_label, bool checked, bool enabled) {
    AccessNode node;
    node.role = Role::CheckBox;
    node.label = accessible_label.empty() ? visible_part(label) : std::string(accessible_label);
    node.enabled = enabled;
    node.checked = checked;
    GuiContext::current().describe_last_item(std::move(node));
}

}  // namespace

bool checkbox(std::string_view label, bool& value, bool enabled, std::string_view accessible_label) {
    const std::string text(label);
    ImGui::BeginDisabled(!enabled);
    const bool changed = ImGui::Checkbox(text.c_str(), &value);
    ImGui::EndDisabled();
    // Read after the widget has run, so a click is described with the new state in the same frame.
    describe_choice(label, accessible_label, value, enabled);
    return changed && enabled;
}

bool radio_button(std::string_view label, bool active, bool enabled, std::string_view accessible_label) {
    const std::string text(label);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::RadioButton(text.c_str(), active);
    ImGui::EndDisabled();
    describe_choice(label, accessible_label, active, enabled);
    // `active` belongs to the caller and is not changed here: the newly chosen button is drawn and
    // described as checked once the caller passes true for it.
    return clicked && enabled && !active;
}

}  // namespace ui::gui
