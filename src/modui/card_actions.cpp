/*
 * Drops from a list of labels the ones that kCardButtons names and returns the rest.
 */
#include "modui/card_actions.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace modui {
namespace {

constexpr std::array<std::string_view, 5> kCardButtons{"Play", "Install", "Download & Play", "Recommend to others",
                                                       "Remove your recommendation"};

}  // namespace

std::vector<std::string> extra_card_actions(std::vector<std::string> labels) {
    // A listed label that occurs twice goes twice, while "play" in lower case stays.
    std::erase_if(labels, [](const std::string& label) { return std::ranges::find(kCardButtons, label) != kCardButtons.end(); });
    return labels;
}

}  // namespace modui
