// The small rules the callers of the endpoints share: the catalogue path, join codes, the
// current year and the age for lifting a child's limits, the trusted-namespaces field, the
// hold form and the words of `moderate hold`.
#include <gtest/gtest.h>

#include "cloud/endpoints/discovery.h"
#include "cloud/endpoints/groups.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/endpoints/social.h"

namespace endpoint_rules {

using Clock = std::chrono::system_clock;
// A mean Gregorian year has 365.2425 days of 86,400 seconds, which gives 31,556,952.
constexpr int64_t kYear = 31'556'952;

// Builds a clock value from seconds since 1970, so a test can land exactly on the edge of a year.
Clock::time_point at_second(int64_t seconds) { return Clock::time_point(std::chrono::seconds(seconds)); }

// An accepted request becomes nullopt, so comparing the outcome with an expected message simply
// fails when a code is wrongly accepted, and error() is not read from a success.
std::optional<std::string> error_of(const base::Result<protocol::JoinGroupRequest>& request) {
    if (request) return std::nullopt;
    return request.error();
}

}  // namespace endpoint_rules

TEST(EndpointRules, TheCataloguePathWritesEachFilterAsADigit) {
    // The three flags are positional, and the two calls use opposite values, so swapping the first
    // or last flag with the middle one, or inverting a digit, shows up.
    EXPECT_EQ(cloud::endpoints::catalogue_path({true, false, true}), "/mods?exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1");
    EXPECT_EQ(cloud::endpoints::catalogue_path({false, true, false}), "/mods?exclude_liked_hidden=0&exclude_hated_liked=1&taste_boost=0");
}

TEST(EndpointRules, AJoinCodeKeepsLettersAndDigitsUpperCased) {
    EXPECT_EQ(cloud::endpoints::join_group_request("ab-cd")->code, "ABCD");
    // Of a whole link only the code counts: the outer spaces, the scheme, the dash and the query
    // are dropped, and wxyz-1234 becomes WXYZ1234.
    EXPECT_EQ(cloud::endpoints::join_group_request(" morvic://join/wxyz-1234?server=https://x ")->code, "WXYZ1234");
    // The length is checked after filtering: a-b-c has five characters but keeps three, while
    // ab-cd keeps four and passes. The accented text is longer than three bytes in UTF-8, yet none
    // of it counts as a letter or digit.
    for (const char* refused : {"ab1", "", "a-b-c", "ééé"})
        EXPECT_EQ(endpoint_rules::error_of(cloud::endpoints::join_group_request(refused)), "Enter a valid invite code") << refused;
}

TEST(EndpointRules, TheCurrentYearCountsMeanGregorianYears) {
    using endpoint_rules::at_second;
    using endpoint_rules::kYear;
    EXPECT_EQ(cloud::endpoints::current_year(at_second(0)), 1970);
    EXPECT_EQ(cloud::endpoints::current_year(at_second(-1)), 1970) << "before 1970";
    // Plain arithmetic would give 1920 here; times before the epoch are held at 1970.
    EXPECT_EQ(cloud::endpoints::current_year(at_second(-50 * kYear)), 1970);
    // One second short of 56 mean years is still 55 whole ones, so 1970 + 55 = 2025. Mean years
    // ignore where leap days fall, so the turn can lie some hours away from midnight on 1 January.
    EXPECT_EQ(cloud::endpoints::current_year(at_second(56 * kYear - 1)), 2025);
    EXPECT_EQ(cloud::endpoints::current_year(at_second(56 * kYear)), 2026);
    // Reads the machine's clock, so only a lower bound can be checked.
    EXPECT_GE(cloud::endpoints::current_year(), 2026) << "the system clock by default";
}

TEST(EndpointRules, LimitsLiftFromFourteenYears) {
    protocol::FamilyMember child;
    EXPECT_FALSE(cloud::endpoints::may_lift_child_limits(child, 2026)) << "no birth year";
    // Only the year is known, so age is the plain difference: 2026 - 2012 = 14 is just enough,
    // whatever the birthday.
    child.birth_year = 2012;
    EXPECT_TRUE(cloud::endpoints::may_lift_child_limits(child, 2026)) << "14 years";
    child.birth_year = 2013;
    EXPECT_FALSE(cloud::endpoints::may_lift_child_limits(child, 2026)) << "13 years";
    // 2026 minus the smallest int32_t is 2,147,485,674, above the int32_t maximum of
    // 2,147,483,647, so the difference must not be taken in 32 bits.
    child.birth_year = std::numeric_limits<int32_t>::min();
    EXPECT_TRUE(cloud::endpoints::may_lift_child_limits(child, 2026)) << "no overflow";
}

TEST(EndpointRules, TrustedNamespacesAreSplitTrimmedAndStripped) {
    struct Case {
        const char* field;
        std::vector<std::string> sent;
    };
    // Commas split the field, each part is trimmed, then its leading @ signs go, and empty parts
    // are dropped. The order shows in the fourth case: "@ y" loses its @ after trimming, so the
    // space behind it stays.
    const Case cases[] = {
        {" @a , , b,,", {"a", "b"}},
        {"", {}},
        {" , ,", {}},
        {"@@x,\t@ y ", {"x", " y"}},
        {"morvic", {"morvic"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cloud::endpoints::trusted_namespaces_request(c.field).namespaces, c.sent) << c.field;
}

TEST(EndpointRules, TheHoldFormTrimsItsFields) {
    using protocol::HoldReason;
    using protocol::HoldScope;
    const auto blank_note = cloud::endpoints::hold_form_request(HoldScope::Release, "  r1 \n", HoldReason::ServerIssue, "   ");
    ASSERT_TRUE(blank_note);
    EXPECT_EQ(blank_note->target, "r1");
    EXPECT_EQ(blank_note->note, std::nullopt) << "a blank note is none";
    // A missing note is written as an explicit null; the key is not left out.
    EXPECT_EQ(protocol::to_json(*blank_note), R"({"scope":"release","target":"r1","reason":"server_issue","note":null})");
    EXPECT_EQ(cloud::endpoints::hold_form_request(HoldScope::Package, "@a/b", HoldReason::Other, "  see mail ")->note, "see mail");
    EXPECT_FALSE(cloud::endpoints::hold_form_request(HoldScope::Account, " \t ", HoldReason::Other, "note")) << "no target, no hold";
}

TEST(EndpointRules, ModerateHoldMapsItsWords) {
    using protocol::HoldReason;
    using protocol::HoldScope;
    const auto user = cloud::endpoints::moderate_hold_request("user", "alice", HoldReason::NeedsContact, std::nullopt);
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(protocol::to_json(*user), R"({"scope":"account","target":"alice","reason":"needs_contact","note":null})");

    // The command words pass through unchanged, unlike the form: the target keeps its spaces and
    // an empty note stays a present, empty string where the form would turn it into none.
    const auto typed = cloud::endpoints::moderate_hold_request("version", " @a/b ", HoldReason::ServerIssue, "");
    ASSERT_TRUE(typed) << typed.error();
    EXPECT_EQ(typed->target, " @a/b ") << "as typed";
    EXPECT_EQ(typed->note, "") << "an empty note is the empty text";

    // Several words share one scope: release is another word for version, and user for account.
    const std::pair<const char*, HoldScope> scopes[] = {{"version", HoldScope::Release}, {"release", HoldScope::Release},
                                                        {"package", HoldScope::Package}, {"namespace", HoldScope::Namespace},
                                                        {"account", HoldScope::Account}, {"user", HoldScope::Account}};
    for (const auto& [word, scope] : scopes) EXPECT_EQ(cloud::endpoints::hold_scope_word(word), scope) << word;
    const std::pair<const char*, HoldReason> reasons[] = {
        {"server", HoldReason::ServerIssue}, {"server_issue", HoldReason::ServerIssue},
        {"contact", HoldReason::NeedsContact}, {"needs_contact", HoldReason::NeedsContact}, {"other", HoldReason::Other}};
    for (const auto& [word, reason] : reasons) EXPECT_EQ(cloud::endpoints::hold_reason_word(word), reason) << word;

    // Words are matched with their case, so User is refused. The message quotes the word as typed
    // and lists one word per scope, leaving out the aliases.
    EXPECT_EQ(cloud::endpoints::moderate_hold_request("User", "alice", HoldReason::Other, std::nullopt).error(),
              "unknown scope 'User' (expected version, package, namespace or account)");
    EXPECT_EQ(cloud::endpoints::hold_reason_word("spam").error(),
              "unknown --reason 'spam' (expected server, contact or other)");
}
