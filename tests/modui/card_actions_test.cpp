// The labels a mod card's menu keeps once its own buttons are taken out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modui/card_actions.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Matching is on the whole string, case and spaces included. So "play", "Play " and " Install"
// stay although they resemble button labels, and "Share" stays both times because duplicates are
// not merged.
TEST(CardActions, OnlyTheFiveButtonLabelsExactlyAreTakenOutAndTheOrderIsKept) {
    EXPECT_THAT(modui::extra_card_actions({"Share", "Play", "play", "Play ", "Install", "Report", "Download & Play",
                                           "Recommend to others", " Install", "Remove your recommendation", "Share"}),
                ElementsAre("Share", "play", "Play ", "Report", " Install", "Share"));
    EXPECT_THAT(modui::extra_card_actions({}), IsEmpty());
    EXPECT_THAT(modui::extra_card_actions({"Remove your recommendation", "Play", "Download & Play", "Install",
                                           "Recommend to others", "Play"}),
                IsEmpty());
}

TEST(CardActions, TheListIsFilteredWhereItLies) {
    std::vector<std::string> labels{"Play", "Share", "Edit"};
    // Moving a vector hands over its heap buffer, so an equal address afterwards shows that the
    // labels were filtered inside that buffer and not copied into a new one.
    const std::string* storage = labels.data();
    const std::vector<std::string> kept = modui::extra_card_actions(std::move(labels));
    EXPECT_EQ(kept.data(), storage);
    EXPECT_THAT(kept, ElementsAre("Share", "Edit"));
}
