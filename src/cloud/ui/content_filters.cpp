/*
 * Draws the controls for what a child's account may play and sends the settings when they change.
 * `member_content` copies the stored settings, lets `content_filters` and its rows edit the copy
 * in place, then compares the two and passes a differing copy to CloudState. The half-typed
 * approve entry is not part of the settings; it lives in a map keyed by child, so it survives
 * between frames.
 */
#include "cloud/ui/content_filters.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "cloud/ui/choice_lists.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

constexpr float kApproveWidth = 160;

void levels_row(protocol::ContentSettings& settings, std::string_view child) {
    ::ui::gui::Row row = wrapping_row("levels");
    row.item([] { ::ui::gui::label("Violence up to"); });
    row.item([&] {
        // Text after "##" is not shown by ImGui and serves only as the id.
        drop_down(fmt::format("##violence{}", child), std::string(protocol::display_name(settings.violence)), true,
                  [&] { filter_violence_choices(settings.violence); });
    });
    row.item([] { ::ui::gui::label("Scary up to"); });
    row.item([&] {
        drop_down(fmt::format("##fear{}", child), std::string(protocol::display_name(settings.fear)), true,
                  [&] { filter_fear_choices(settings.fear); });
    });
}

void flags_row(protocol::ContentSettings& settings, std::string_view child) {
    ::ui::gui::Row row = wrapping_row("flags");
    const auto flag = [&](std::string_view label, bool& value) {
        row.item([&] { ::ui::gui::checkbox(label, value, true, fmt::format("{} for @{}", label, child)); });
    };
    flag("Competitive", settings.competitive);
    flag("Mild language", settings.mild_language);
    flag("Cards and dice", settings.simulated_gambling);
}

void approved_row(std::vector<std::string>& approved, bool busy) {
    // Only remembered inside the loop and erased after it, since erasing there would shift the
    // later names and skip one.
    std::optional<std::size_t> removed;
    ::ui::gui::Row row = wrapping_row("approved");
    for (std::size_t i = 0; i < approved.size(); ++i)
        row.item([&] {
            // The index is the id, so each button has its own even if a name occurs twice.
            ImGui::PushID(int(i));
            if (small_button(fmt::format("{}  \u2715", approved[i]), !busy)) removed = i;
            ImGui::PopID();
        });
    if (removed) approved.erase(approved.begin() + std::ptrdiff_t(*removed));
}

void approve_row(std::vector<std::string>& approved, std::string_view child, bool busy,
                 std::map<std::string, std::string, std::less<>>& pending) {
    // The map's transparent comparison lets a string_view be looked up without building a string;
    // the key is allocated only on a child's first draw.
    auto entry = pending.find(child);
    if (entry == pending.end()) entry = pending.emplace(std::string(child), std::string()).first;
    form_field("approve", fmt::format("Experience to approve for @{}", child), entry->second,
               {.width = kApproveWidth, .hint = "@maker/experience"});
    ImGui::SameLine();
    const bool ready = !busy && can_approve(entry->second, approved);
    if (!::ui::gui::button("Approve", {.enabled = ready, .accessible_label = fmt::format("Approve for @{}", child)}))
        return;
    // The trimmed text is taken from the entry, so the entry may be erased only after this.
    // Erasing it also empties the field for the next name.
    approved.emplace_back(base::trim_unicode(entry->second));
    pending.erase(entry);
}

}  // namespace

// Checks the shape and duplicates only, not whether the experience exists. " @maker/game " passes
// and is stored without its spaces; "maker/game" lacks the "@" and "@maker" lacks the slash.
bool can_approve(std::string_view typed, const std::vector<std::string>& approved) {
    const std::string_view name = base::trim_unicode(typed);
    return name.starts_with('@') && name.find('/') != std::string_view::npos &&
           std::find(approved.begin(), approved.end(), name) == approved.end();
}

void content_filters(protocol::ContentSettings& settings, std::string_view child, bool busy,
                     std::map<std::string, std::string, std::less<>>& pending) {
    // Scopes the fixed row ids such as "mode" and "levels" to this child, so several children can
    // be drawn in one window. The two-pointer form is used because a view need not be
    // zero-terminated.
    ImGui::PushID(child.data(), child.data() + child.size());
    {
        ::ui::gui::Row row = wrapping_row("mode");
        row.item([&] {
            if (::ui::gui::radio_button("By content", !settings.only_approved, true, fmt::format("By content for @{}", child)))
                settings.only_approved = false;
        });
        row.item([&] {
            if (::ui::gui::radio_button("Only family's, friends' and approved", settings.only_approved, true,
                             fmt::format("Only family's, friends' and approved for @{}", child)))
                settings.only_approved = true;
        });
    }
    // The ratings and flags are only hidden in the other mode; their values stay in `settings` and
    // return with "By content".
    if (!settings.only_approved) {
        levels_row(settings, child);
        flags_row(settings, child);
    }
    // Approved names can be edited in both modes, so these rows stay outside the condition.
    approved_row(settings.approved, busy);
    approve_row(settings.approved, child, busy, pending);
    ImGui::PopID();
}

void member_content(CloudState& cloud, const protocol::FamilyMember& member, bool busy) {
    const std::string& child = member.account.username;
    protocol::ContentSettings copy = member.content;
    if (section_header("What they can play", "content" + child))
        content_filters(copy, child, busy, cloud.approve_inputs);
    // A closed section leaves the copy equal, so nothing is sent. While busy an edit is dropped
    // with the copy, and the next draw starts from the stored settings.
    if (copy == member.content || busy) return;
    cloud.change_child_content(child, std::move(copy));
}

}  // namespace cloud::ui
