#pragma once
// The action labels a mod card shows as buttons of its own, and the rest, which go into its menu.
#include <string>
#include <vector>

namespace modui {

// `labels` without "Play", "Install", "Download & Play", "Recommend to others" and "Remove your
// recommendation" (compared byte for byte), in their order; filtered in place.
std::vector<std::string> extra_card_actions(std::vector<std::string> labels);

}  // namespace modui
