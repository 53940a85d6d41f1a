/*
 * Decides which tabs to offer and draws them as buttons, in a wrapping row or in a column. The tab
 * ids double as indexes into the title table, so ids and titles have to stay in the same order.
 * The list from offered_tabs goes to one of the two layouts, which write a clicked id back through
 * `selected`.
 */
#include "cloud/ui/account_tabs.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>

#include "cloud/cloud_state.h"
#include "ui/gui/context.h"
#include "ui/gui/layers.h"
#include "ui/gui/rows.h"
#include "ui/gui/text_layout.h"
#include "modui/render_parts.h"

namespace cloud::ui {
namespace {

namespace parts = modui::parts;

constexpr float kTabTextSize = 15, kTabHeight = 34, kColumnWidth = 150;
constexpr std::array<const char*, 7> kTitles = {"Account", "Family", "Friends", "Groups",
                                                "Requests", "Blocked", "Moderation"};

// A selectable tab button at least `min_width` wide; a click or keyboard activation selects it.
void tab_button(std::uint8_t tab, std::size_t requests, std::uint8_t& selected, float min_width) {
    // The label is display text only. The ID comes from the fixed title, so the button keeps its
    // identity when "Requests (1)" becomes "Requests (2)".
    const std::string label = tab_label(tab, requests);
    parts::ButtonLook look = parts::ButtonLook::sized({min_width, kTabHeight});
    look.text_size = kTabTextSize;
    look.stroke = false;
    look.selected = tab == selected;
    look.fill = tab == selected ? ::ui::gui::GuiContext::current().style().selection_fill : ::ui::gui::Color32{};
    // The look is settled before the click is known, so the highlight reaches the new tab on the
    // next frame.
    if (parts::text_button(ImGui::GetID(kTitles[tab]), label, look, true).clicked) selected = tab;
}

}  // namespace

std::vector<std::uint8_t> offered_tabs(const CloudState& state) {
    using namespace account_tab;
    const std::optional<protocol::AccountStatus>& status = state.account_status;
    std::vector<std::uint8_t> tabs{kAccount, kFamily, kFriends};
    // An unknown status counts as not limited. A limited account that has no requests and is no
    // moderator gets 0, 1, 2 and 5; the order of the pushes keeps the ids ascending.
    if (!(status && status->limited)) tabs.push_back(kGroups);
    if (!state.publish_requests.empty()) tabs.push_back(kRequests);
    tabs.push_back(kBlocked);
    if (status && status->moderator) tabs.push_back(kModeration);
    return tabs;
}

std::string tab_label(std::uint8_t tab, std::size_t requests) {
    if (tab == account_tab::kRequests) return fmt::format("Requests ({})", requests);
    return tab_title(tab);
}

// An id past the table falls back to "Account" instead of reading outside it.
std::string tab_title(std::uint8_t tab) { return tab < kTitles.size() ? kTitles[tab] : kTitles[0]; }

std::vector<std::string> format_handles(const std::vector<std::string>& names) {
    std::vector<std::string> handles;
    handles.reserve(names.size());
    for (const std::string& name : names) handles.push_back("@" + name);
    return handles;
}

void account_tabs(const std::vector<std::uint8_t>& tabs, std::size_t requests, std::uint8_t& selected) {
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ::ui::gui::Row row(ImGui::GetID("account_tabs"), ::ui::gui::RowKind::Wrap, spacing.x, spacing.y);
    for (const std::uint8_t tab : tabs) row.item([&] { tab_button(tab, requests, selected, 0); });
}

void account_tab_column(const std::vector<std::uint8_t>& tabs, std::size_t requests, std::uint8_t& selected) {
    // As wide as the widest label needs, so every button is the column's width.
    float width = kColumnWidth;
    // All labels are measured before the first button is drawn. With 8 points of padding on each
    // side, a label 140 wide gives a column of 156, while one of 100 needs 116 and leaves it at
    // 150.
    for (const std::uint8_t tab : tabs) {
        const auto label = ::ui::gui::layout(parts::text_job(tab_label(tab, requests), kTabTextSize, 0, {}));
        width = std::max(width, label.width + 2 * ImGui::GetStyle().FramePadding.x);
    }
    for (const std::uint8_t tab : tabs) tab_button(tab, requests, selected, width);
}

}  // namespace cloud::ui
