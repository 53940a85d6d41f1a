// Every drop-down list of the cloud screens drawn in a frame: its entries in order, which one
// is drawn selected for a bound value, and what a click stores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "cloud/ui/choice_lists.h"
#include "cloud_screen_harness.h"
#include "editor/new_mod_dialog.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

// Draws one drop-down list at a time as the whole screen and reads its entries back. Each list
// function is bound to a variable of the test: it marks the entry that matches the variable, and a
// click writes the chosen entry's value into it. The tests go both ways, setting the variable to
// see the selection and clicking a label to see the value stored. Variables often carry over from
// one step to the next, so the order of the steps matters.
class Lists : public CloudScreenTest {
protected:
    // Draws `list` alone, then checks its entries and the one drawn selected.
    void expect_list(const std::function<void()>& list, const std::vector<std::string>& labels,
                     const std::string& selected, const char* name) {
        show(list);
        EXPECT_THAT(entries(), ElementsAreArray(labels)) << name;
        // An empty string means that no entry is drawn selected.
        EXPECT_EQ(selected_entry(), selected) << name;
    }
    // The list is kept and drawn again by later frames and clicks, so the variables it captures
    // must live until the next show() or the end of the test.
    void show(const std::function<void()>& list) {
        screen = list;
        frames(2);
    }
};

namespace {

std::chrono::system_clock::time_point at_second(std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

// The mean Gregorian year: 365.2425 days of 86400 seconds. Counted from 1970, 56 of them give 1970
// + 56 = 2026.
constexpr std::int64_t kYear = 31556952;

}  // namespace

TEST_F(Lists, FixedTablesInOrderWithTheBoundValueSelected) {
    using protocol::Fear;
    using protocol::Violence;
    std::uint32_t month = 0;
    expect_list([&] { cloud::ui::birth_month_choices(month); },
                {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                 "November", "December"},
                "", "birth month 0 selects nothing");
    // Changed from outside, so the next frame must move the selection without a click.
    month = 12;
    frames(1);
    EXPECT_EQ(selected_entry(), "December");
    click("May");
    // Months are stored counting from 1, so the fifth entry gives 5.
    EXPECT_EQ(month, 5u);

    // One past the last month: no entry is selected and the value is not pulled back to 12.
    std::uint32_t child_month = 13;
    std::vector<std::string> numbers;
    for (int m = 1; m <= 12; ++m) numbers.push_back(std::to_string(m));
    expect_list([&] { cloud::ui::child_month_choices(child_month); }, numbers, "", "child month 13");
    click("12");
    EXPECT_EQ(child_month, 12u);

    protocol::GroupRole role = protocol::GroupRole::Leader;
    expect_list([&] { cloud::ui::invite_role_choices(role); }, {"Member", "Leader"}, "Leader", "invite role");
    click("Member");
    EXPECT_EQ(role, protocol::GroupRole::Member);

    // "Unlimited" stands for nullopt, so a number without an entry must not be drawn as unlimited.
    std::optional<std::uint32_t> uses = 7;
    expect_list([&] { cloud::ui::invite_uses_choices(uses); },
                {"Unlimited", "1 uses", "5 uses", "15 uses", "30 uses", "100 uses"}, "", "7 uses is no entry");
    click("1 uses");
    EXPECT_EQ(uses, 1u);
    click("Unlimited");
    EXPECT_EQ(uses, std::nullopt);

    // The expiry is in seconds: 7 * 86400 = 604800 is "7 days", 30 * 86400 = 2592000 is "30 days",
    // and "Never" is nullopt.
    std::optional<std::uint64_t> expiry = 604800;
    expect_list([&] { cloud::ui::invite_expiry_choices(expiry); }, {"1 hour", "24 hours", "7 days", "30 days", "Never"},
                "7 days", "invite expiry");
    click("Never");
    EXPECT_EQ(expiry, std::nullopt);
    click("30 days");
    EXPECT_EQ(expiry, 2592000u);
    click("1 hour");
    EXPECT_EQ(expiry, 3600u);

    Violence violence = Violence::Fantasy;
    expect_list([&] { cloud::ui::filter_violence_choices(violence); }, {"None", "Cartoon", "Fantasy", "Realistic"},
                "Fantasy", "filter violence");
    click("Realistic");
    EXPECT_EQ(violence, Violence::Realistic);
    Fear fear = Fear::MildSpooky;
    expect_list([&] { cloud::ui::filter_fear_choices(fear); }, {"None", "MildSpooky", "Horror"}, "MildSpooky",
                "filter fear");
    click("Horror");
    EXPECT_EQ(fear, Fear::Horror);

    // The variable still holds Realistic from the click on the filter list, so the tag list must
    // select the same value under its longer label. The fear lists below do the same with Horror.
    expect_list([&] { cloud::ui::tag_violence_choices(violence); },
                {"None", "Cartoon (slapstick, no harm shown)", "Fantasy (creatures, magic, game combat)",
                 "Realistic weapons (no blood or gore)"},
                "Realistic weapons (no blood or gore)", "tag violence");
    click("Cartoon (slapstick, no harm shown)");
    EXPECT_EQ(violence, Violence::Cartoon);
    expect_list([&] { cloud::ui::tag_fear_choices(fear); },
                {"None", "Mildly spooky", "Horror themes (no shock or gore)"}, "Horror themes (no shock or gore)",
                "tag fear");
    click("None");
    EXPECT_EQ(fear, Fear::None);

    protocol::HoldReason reason = protocol::HoldReason::NeedsContact;
    expect_list([&] { cloud::ui::hold_reason_choices(reason); },
                {"Server issue", "Needs to hear from the developer", "Other"}, "Needs to hear from the developer",
                "hold reason");
    click("Server issue");
    EXPECT_EQ(reason, protocol::HoldReason::ServerIssue);

    // A role with no entry leaves the list without a selection, yet a click still replaces it.
    protocol::ProjectRole access = protocol::ProjectRole::Owner;
    expect_list([&] { cloud::ui::access_role_choices(access); },
                {"Tester: download and play", "Collaborator: also upload"}, "", "the owner role is not offered");
    click("Collaborator: also upload");
    EXPECT_EQ(access, protocol::ProjectRole::Collaborator);
}

TEST_F(Lists, YearsRunFromTheCurrentYearByTheClockDownTo1900) {
    struct Case {
        std::int64_t now;
        std::string first;
    };
    // The clock's year starts the list, but never one before 1970: five years earlier still gives
    // "1970" and not "1965".
    for (const Case& c : {Case{56 * kYear, "2026"}, Case{0, "1970"}, Case{-5 * kYear, "1970"}}) {
        std::int32_t year = 1950;
        // The time is passed in, so the expected years don't depend on the day the test runs.
        show([&] { cloud::ui::birth_year_choices(year, at_second(c.now)); });
        EXPECT_EQ(selected_entry(), "1950");
        const std::vector<std::string> shown = entries();
        // Both ends are included: 2026 - 1900 + 1 = 127 entries, and 71 from 1970. It stops the
        // test here because front() and back() need a list that isn't empty.
        ASSERT_EQ(shown.size(), std::size_t(std::stoi(c.first) - 1900 + 1)) << c.first;
        EXPECT_EQ(shown.front(), c.first);
        EXPECT_EQ(shown.back(), "1900");
    }
    std::int32_t year = 0;
    show([&] { cloud::ui::birth_year_choices(year, at_second(56 * kYear)); });
    EXPECT_EQ(selected_entry(), "") << "0 is no year";
    click("2026");
    EXPECT_EQ(year, 2026);

    std::int32_t child_year = 0;
    // The newest year is given as a number here: 1902 down to 1900 makes three entries.
    expect_list([&] { cloud::ui::child_year_choices(child_year, 1902); }, {"1902", "1901", "1900"}, "", "child years");
    click("1901");
    EXPECT_EQ(child_year, 1901);
    expect_list([&] { cloud::ui::child_year_choices(child_year, 1899); }, {}, "", "below 1900 lists nothing");
}

TEST_F(Lists, NamespaceAndAccountListsFollowTheirInputs) {
    // nullopt stands for the account's own namespace, the first entry. "ada" is also in the list
    // of names and is drawn a second time, without "(yours)".
    std::optional<std::string> package;
    const std::vector<std::string> names = {"studio", "ada"};
    expect_list([&] { cloud::ui::publish_namespace_choices(package, "ada", names); }, {"@ada (yours)", "@studio", "@ada"},
                "@ada (yours)", "publish namespace");
    click("@studio");
    EXPECT_EQ(package, "studio");

    // A name outside the family selects nothing, not even "for me", which stands for nullopt.
    std::optional<std::string> for_whom = "nobody";
    std::vector<protocol::FamilyMember> family(2);
    family[0].account = {"k1", "kid"};
    family[1].account = {"k2", "tot"};
    expect_list([&] { cloud::ui::friend_for_choices(for_whom, family); }, {"for me", "for @kid", "for @tot"}, "",
                "friend for");
    click("for @tot");
    // The username is stored, not the account id "k2".
    EXPECT_EQ(for_whom, "tot");
    click("for me");
    EXPECT_EQ(for_whom, std::nullopt);

    std::string name_space = "studio";
    bool is_new = false;
    // A name that is also in this list gets the "yours on the server" note; "ada" is missing from
    // it and is drawn plain.
    const std::vector<std::string> server = {"studio"};
    expect_list([&] { editor::namespace_choices(name_space, is_new, names, server); },
                {"None (your own folder)", "@studio   (yours on the server)", "@ada", "New namespace\u2026"},
                "@studio   (yours on the server)", "new mod namespace");
    click("New namespace\u2026");
    EXPECT_TRUE(is_new);
    // "None" leaves the name empty as well, so is_new is what tells the two entries apart.
    EXPECT_EQ(name_space, "");
    click("@ada");
    // Choosing an existing namespace has to lower the flag again, or its name would be taken for a
    // new one.
    EXPECT_FALSE(is_new);
    EXPECT_EQ(name_space, "ada");
    click("None (your own folder)");
    EXPECT_EQ(name_space, "");
    EXPECT_FALSE(is_new);
    frames(1);
    EXPECT_EQ(selected_entry(), "None (your own folder)");
}
