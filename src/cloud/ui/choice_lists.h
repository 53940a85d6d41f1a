#pragma once
// Every drop-down list of the cloud screens: drawn inside the open drop-down, one selectable
// entry per value, in order. An entry is drawn selected while the bound value equals its
// value, and a click stores its value; each list answers whether the value changed. The
// drop-down button and the text it shows belong to the screen that uses the list.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/enums.h"
#include "protocol/family.h"

namespace cloud::ui {

// One entry of an open drop-down list: whether it was clicked.
bool choice_entry(std::string_view label, bool selected);

// "January" to "December" for 1 to 12; empty for any other month.
std::string_view month_name(std::uint32_t month);

// The create-account form's birth month: "January" (1) to "December" (12).
bool birth_month_choices(std::uint32_t& month);
// The create-account form's birth year: the current year by `now` down to 1900.
bool birth_year_choices(std::int32_t& year,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The new invite code's role: "Member", "Leader".
bool invite_role_choices(protocol::GroupRole& role);
// The new invite code's uses: "Unlimited" (none), then "{} uses" for 1, 5, 15, 30 and 100.
bool invite_uses_choices(std::optional<std::uint32_t>& uses);
// The new invite code's lifetime in seconds: an hour, a day, a week, 30 days, then "Never".
bool invite_expiry_choices(std::optional<std::uint64_t>& seconds);
// A looked-after account's content filter, labelled with the levels' own names.
bool filter_violence_choices(protocol::Violence& violence);
bool filter_fear_choices(protocol::Fear& fear);
// The add-child form's birth month, "1" to "12".
bool child_month_choices(std::uint32_t& month);
// The add-child form's birth year: `from` down to 1900; nothing when `from` is below 1900.
bool child_year_choices(std::int32_t& year, std::int32_t from);
// Whom a friend request is for: "for me" (none), then "for @{}" per looked-after account.
bool friend_for_choices(std::optional<std::string>& username, std::span<const protocol::FamilyMember> family);
// A release's content tags, each level with what it allows.
bool tag_violence_choices(protocol::Violence& violence);
bool tag_fear_choices(protocol::Fear& fear);
// A moderator's hold reason.
bool hold_reason_choices(protocol::HoldReason& reason);
// A hold reason's text in that list ("Server issue", ...), also what a hold row says.
std::string_view hold_reason_text(protocol::HoldReason reason);
// A collaborator's role, tester first; the owner role is never offered.
bool access_role_choices(protocol::ProjectRole& role);

}  // namespace cloud::ui

namespace cloud::ui {

// The package of a submit: "@{} (yours)" with the user's name for none, then "@{}" per
// namespace of the account (held without its "@").
bool publish_namespace_choices(std::optional<std::string>& choice, std::string_view own_name,
                               std::span<const std::string> namespaces);

}  // namespace cloud::ui
