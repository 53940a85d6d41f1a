#pragma once
// The " ▾ " button that opens the project page on one of its sections; choosing Problems
// loads the project's error reports.
#include <string_view>

namespace cloud {
struct CloudState;
}

namespace editor::sharing {

inline constexpr std::string_view more_button_label = "More: versions, problems, people, permissions";

// `hide` leaves out Problems and Online permissions, and the owner's entries with them.
void project_actions_menu(cloud::CloudState& cloud, bool hide);

}  // namespace editor::sharing
