/*
 * Lays out the account page with its tabs, beside the page when the width allows and above it
 * otherwise. Both layouts run the tabs before the page callback, which reads the state when
 * called, so a newly chosen tab shows its page in the same frame.
 */
#include "cloud/ui/account_forms.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "cloud/cloud_state.h"
#include "cloud/ui/account_screen.h"
#include "cloud/ui/account_tabs.h"
#include "ui/gui/context.h"
#include "ui/gui/rows.h"
#include "ui/gui/style.h"

namespace cloud::ui {

void account_forms(CloudState& state, const std::filesystem::path& saves, float page_height) {
    const std::vector<std::uint8_t> tabs = offered_tabs(state);
    // Before any page is drawn, so a tab no longer offered never shows its page.
    if (std::ranges::find(tabs, state.account_tab) == tabs.end()) state.account_tab = account_tab::kAccount;
    const std::size_t requests = state.publish_requests.size();
    const auto page = [&] { account_screen(state, saves); };
    if (::ui::gui::available_width() >= kWideLayoutWidth) {
        account_wide_layout(tabs, state.account_tab, requests, page_height, page);
        return;
    }
    std::uint8_t selected = state.account_tab;
    account_tabs(tabs, requests, selected);
    ImGui::Separator();
    // Must be stored before the page area below draws, or the old page would show for one more
    // frame.
    state.account_tab = selected;
    account_page_area(page_height, page);
}

void account_wide_layout(const std::vector<std::uint8_t>& tabs, std::uint8_t& current, std::size_t requests,
                         float page_height, const std::function<void()>& page) {
    const float top = ImGui::GetCursorScreenPos().y;
    constexpr ImGuiChildFlags kFitted = ImGuiChildFlags_AutoResizeX | ImGuiChildFlags_AutoResizeY;
    if (ImGui::BeginChild("account_tab_side", {0, 0}, kFitted)) account_tab_column(tabs, requests, current);
    ImGui::EndChild();
    // EndChild makes the child the last item, so its fitted rectangle has to be read before
    // anything else is submitted.
    const ImRect column = ImGui::GetCurrentContext()->LastItemData.Rect;
    // Rounded to 1/32 of a pixel: 8.02 becomes 257 / 32 = 8.03125.
    const float gap = std::round(ImGui::GetStyle().ItemSpacing.x * 32) / 32;
    ImGui::SameLine(0, gap);
    if (ImGui::BeginChild("account_page_side", {0, 0}, ImGuiChildFlags_AutoResizeY)) account_page_area(page_height, page);
    ImGui::EndChild();
    const ImRect side = ImGui::GetCurrentContext()->LastItemData.Rect;
    const ::ui::gui::Stroke stroke = ::ui::gui::GuiContext::current().style().noninteractive.bg_stroke;
    const float x = column.Max.x + gap / 2;
    // Drawn last because its length follows the taller of the two sides, known only now.
    ImGui::GetWindowDrawList()->AddLine({x, top}, {x, std::max(column.Max.y, side.Max.y)},
                                        ::ui::gui::toolkit_color(stroke.color), std::max(stroke.width, 1.0f));
}

void account_page_area(float min_height, const std::function<void()>& page) {
    // Dear ImGui reads a child height of zero or less as relative to the space left, so the height
    // is kept at 1 or more.
    if (ImGui::BeginChild("account_page", {0, std::max(min_height, 1.0f)})) page();
    ImGui::EndChild();
}

}  // namespace cloud::ui
