#pragma once
// The Account window's tabs: which the account is offered, their labels and page titles, and
// the two ways of showing them as buttons (a wrapping row above the page, a column beside it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cloud {
struct CloudState;
}

namespace cloud::ui {

// Tab ids, in the order the tabs are shown.
namespace account_tab {
inline constexpr std::uint8_t kAccount = 0, kFamily = 1, kFriends = 2, kGroups = 3, kRequests = 4, kBlocked = 5,
                              kModeration = 6;
}

// Account, Family and Friends always; Groups unless the status is known to be limited;
// Requests while publish requests wait; Blocked; Moderation for a known moderator.
std::vector<std::uint8_t> offered_tabs(const CloudState& state);
// "Requests ({})" carries the count; every other label is its page's title.
std::string tab_label(std::uint8_t tab, std::size_t requests);
std::string tab_title(std::uint8_t tab);

// Each name as "@name", in order.
std::vector<std::string> format_handles(const std::vector<std::string>& names);

// One selectable button per offered tab in a wrapping row; a click selects its tab.
void account_tabs(const std::vector<std::uint8_t>& tabs, std::size_t requests, std::uint8_t& selected);
// The same buttons one under another, at least 150 points wide.
void account_tab_column(const std::vector<std::uint8_t>& tabs, std::size_t requests, std::uint8_t& selected);

}  // namespace cloud::ui
