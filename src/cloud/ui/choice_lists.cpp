/*
 * Draws the rows of the cloud screens' drop-downs and writes a clicked value straight into the
 * caller's variable. Fixed lists pass a table to `choose`, while ranges and lists known only at
 * run time call `take` once per row. Either way `choice_entry` draws the row, and the answer is
 * true only when the bound value became a different one. Nothing is kept between frames: which row
 * looks selected is worked out from the bound value on each draw.
 */
#include "cloud/ui/choice_lists.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <utility>

#include "cloud/endpoints/social.h"
#include "ui/gui/context.h"

namespace cloud::ui {
namespace {

constexpr std::int32_t kFirstYear = 1900;

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};

// The label is a view, so tables must be filled from text that outlives them, as the string
// literals below do.
template <typename T>
struct Choice {
    T value;
    std::string_view label;
};

// One entry per row of a fixed table.
template <typename T, std::size_t N>
bool choose(T& bound, const std::array<Choice<T>, N>& table) {
    bool changed = false;
    // The row is drawn by the left side of the condition, so it has to stay first: with the
    // comparison in front, the current value's row would vanish. The loop also runs on after a
    // click, so the rows below are still drawn that frame.
    for (const Choice<T>& c : table)
        if (choice_entry(c.label, bound == c.value) && !(bound == c.value)) {
            bound = c.value;
            changed = true;
        }
    return changed;
}

// Sets `bound` to `value` when the entry was clicked: whether that changed it.
template <typename T>
bool take(bool clicked, T& bound, T value) {
    // The caller draws the row while building the `clicked` argument, so the row appears whatever
    // is decided here. Both `bound` and `value` must have exactly type T, which is why callers
    // with an optional spell out std::optional(n) or an empty optional instead of passing n or
    // nullopt.
    if (!clicked || bound == value) return false;
    bound = std::move(value);
    return true;
}

// Years from `from` down to 1900, each in decimal.
bool years_down(std::int32_t& year, std::int32_t from) {
    bool changed = false;
    // `|=` evaluates its right side even when `changed` is already true; `||` would stop drawing
    // rows after a click. From 1902 the rows are 1902, 1901 and 1900, and a start below 1900 draws
    // none.
    for (std::int32_t y = from; y >= kFirstYear; --y) changed |= take(choice_entry(fmt::format("{}", y), year == y), year, y);
    return changed;
}

using protocol::Fear;
using protocol::Violence;

constexpr std::array<Choice<Violence>, 4> kFilterViolence = {
    {{Violence::None, "None"}, {Violence::Cartoon, "Cartoon"}, {Violence::Fantasy, "Fantasy"}, {Violence::Realistic, "Realistic"}}};
constexpr std::array<Choice<Fear>, 3> kFilterFear = {{{Fear::None, "None"}, {Fear::MildSpooky, "MildSpooky"}, {Fear::Horror, "Horror"}}};
constexpr std::array<Choice<Violence>, 4> kTagViolence = {{{Violence::None, "None"},
                                                           {Violence::Cartoon, "Cartoon (slapstick, no harm shown)"},
                                                           {Violence::Fantasy, "Fantasy (creatures, magic, game combat)"},
                                                           {Violence::Realistic, "Realistic weapons (no blood or gore)"}}};
constexpr std::array<Choice<Fear>, 3> kTagFear = {
    {{Fear::None, "None"}, {Fear::MildSpooky, "Mildly spooky"}, {Fear::Horror, "Horror themes (no shock or gore)"}}};
constexpr std::array<Choice<protocol::GroupRole>, 2> kInviteRoles = {
    {{protocol::GroupRole::Member, "Member"}, {protocol::GroupRole::Leader, "Leader"}}};
// Serves twice: as the rows of the drop-down and as the lookup behind hold_reason_text, so a
// changed label shows in both places.
constexpr std::array<Choice<protocol::HoldReason>, 3> kHoldReasons = {{{protocol::HoldReason::ServerIssue, "Server issue"},
                                                                       {protocol::HoldReason::NeedsContact, "Needs to hear from the developer"},
                                                                       {protocol::HoldReason::Other, "Other"}}};
constexpr std::array<Choice<protocol::ProjectRole>, 2> kAccessRoles = {
    {{protocol::ProjectRole::Tester, "Tester: download and play"},
     {protocol::ProjectRole::Collaborator, "Collaborator: also upload"}}};
// Lifetimes in seconds: 7 * 86400 = 604800 and 30 * 86400 = 2592000. "Never" is the empty
// optional, which equals no number, so it is drawn selected only when no lifetime is set.
constexpr std::array<Choice<std::optional<std::uint64_t>>, 5> kInviteExpiry = {{{3600, "1 hour"},
                                                                                {86400, "24 hours"},
                                                                                {604800, "7 days"},
                                                                                {2592000, "30 days"},
                                                                                {std::nullopt, "Never"}}};
constexpr std::array<std::uint32_t, 5> kInviteUses = {1, 5, 15, 30, 100};

}  // namespace

bool choice_entry(std::string_view label, bool selected) {
    // ImGui needs zero-terminated text, which a string_view does not promise.
    const std::string text(label);
    // The label is also the row's id, so labels within one list must differ or two rows would
    // share an id.
    ImGui::PushID(text.c_str());
    const bool clicked = ImGui::Selectable(text.c_str(), selected);
    ImGui::PopID();
    ::ui::gui::AccessNode node;
    // Describes the Selectable to accessibility, so no other widget may be drawn between that call
    // and describe_last_item.
    node.role = ::ui::gui::Role::Button;
    node.label = text;
    node.selected = selected;
    node.actions.push_back(::ui::gui::AccessAction::Focus);
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return clicked;
}

// The range test comes before the subtraction: month 3 reads kMonths[2], "March", while month 0
// would wrap to a huge unsigned index.
std::string_view month_name(std::uint32_t month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }

bool birth_month_choices(std::uint32_t& month) {
    bool changed = false;
    // A month outside 1 to 12, such as 0 for not chosen yet, leaves every row unselected.
    for (std::uint32_t m = 1; m <= 12; ++m) changed |= take(choice_entry(month_name(m), month == m), month, m);
    return changed;
}

bool birth_year_choices(std::int32_t& year, std::chrono::system_clock::time_point now) {
    return years_down(year, endpoints::current_year(now));
}

bool invite_role_choices(protocol::GroupRole& role) { return choose(role, kInviteRoles); }

bool invite_uses_choices(std::optional<std::uint32_t>& uses) {
    // No limit is the empty optional. A number missing from the table, such as 7, selects no row
    // and stays as it is until a row is clicked.
    bool changed = take(choice_entry("Unlimited", !uses), uses, std::optional<std::uint32_t>());
    for (std::uint32_t n : kInviteUses)
        changed |= take(choice_entry(fmt::format("{} uses", n), uses == n), uses, std::optional(n));
    return changed;
}

bool invite_expiry_choices(std::optional<std::uint64_t>& seconds) { return choose(seconds, kInviteExpiry); }
bool filter_violence_choices(protocol::Violence& violence) { return choose(violence, kFilterViolence); }
bool filter_fear_choices(protocol::Fear& fear) { return choose(fear, kFilterFear); }

bool child_month_choices(std::uint32_t& month) {
    bool changed = false;
    for (std::uint32_t m = 1; m <= 12; ++m) changed |= take(choice_entry(fmt::format("{}", m), month == m), month, m);
    return changed;
}

bool child_year_choices(std::int32_t& year, std::int32_t from) { return years_down(year, from); }

bool friend_for_choices(std::optional<std::string>& username, std::span<const protocol::FamilyMember> family) {
    bool changed = take(choice_entry("for me", !username), username, std::optional<std::string>());
    // A username that is no longer in `family` matches no row, yet stays bound until another row
    // is clicked.
    for (const protocol::FamilyMember& member : family) {
        const std::string& name = member.account.username;
        changed |= take(choice_entry(fmt::format("for @{}", name), username == name), username, std::optional(name));
    }
    return changed;
}

bool tag_violence_choices(protocol::Violence& violence) { return choose(violence, kTagViolence); }
bool tag_fear_choices(protocol::Fear& fear) { return choose(fear, kTagFear); }
bool hold_reason_choices(protocol::HoldReason& reason) { return choose(reason, kHoldReasons); }

std::string_view hold_reason_text(protocol::HoldReason reason) {
    for (const Choice<protocol::HoldReason>& c : kHoldReasons)
        if (c.value == reason) return c.label;
    // Reached only for a reason absent from the table; callers then get empty text.
    return {};
}
bool access_role_choices(protocol::ProjectRole& role) { return choose(role, kAccessRoles); }

}  // namespace cloud::ui

namespace cloud::ui {

bool publish_namespace_choices(std::optional<std::string>& choice, std::string_view own_name,
                               std::span<const std::string> namespaces) {
    // Inside cloud::ui the plain `ui::` finds cloud::ui, not the global ::ui that holds the gui
    // code, and through it the unnamed namespace's `take`.
    bool changed = ui::take(ui::choice_entry(fmt::format("@{} (yours)", own_name), !choice), choice,
                            std::optional<std::string>());
    // The "@" is added for display only: "my-studio" is drawn as "@my-studio" but stored and
    // compared without it.
    for (const std::string& name : namespaces)
        changed |= ui::take(ui::choice_entry(fmt::format("@{}", name), choice == name), choice, std::optional(name));
    return changed;
}

}  // namespace cloud::ui
