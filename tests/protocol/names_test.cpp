/*
 * Pins the text rules for namespaces, experience ids, dependency names, package paths and invite
 * codes, and checks a release's client requirement against the running version. The tests are
 * tables of inputs: a loop passes each row to one function and streams the input into the failure
 * message, so a broken row can be told from its neighbours. They share no state and may run in any
 * order.
 */
#include <gtest/gtest.h>

#include "protocol/invite.h"
#include "protocol/names.h"
#include "protocol/release.h"

using namespace protocol;

TEST(Names, NamespaceAndReservedNames) {
    // The last name has 32 characters, the longest accepted; the same text plus a 6 makes 33 and
    // fails below.
    for (std::string_view name : {"a", "a-b", "my-studio", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_TRUE(is_valid_name(name)) << name;
    for (std::string_view name : {"", "-a", "a-", "a--b", "A", "my_studio", "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_FALSE(is_valid_name(name)) << name;
    for (std::string_view name : {"staff", "morvic", "morvic-games", "administrator", "root"})
        EXPECT_TRUE(is_reserved_name(name)) << name;
    // Matching is case-sensitive and staff must match whole, yet morvic-games is reserved above
    // while my-morvic is free.
    for (std::string_view name : {"staffs", "Staff", "my-morvic", "Admin"}) EXPECT_FALSE(is_reserved_name(name)) << name;
}

TEST(Names, ExperienceIdsAndDependencyNames) {
    const std::string part64(64, 'g');
    for (const std::string& id : std::vector<std::string>{"@ns/game", "@ns/" + part64, "@a/b_c-1"}) EXPECT_TRUE(is_valid_experience_id(id)) << id;
    for (const std::string& id : std::vector<std::string>{"@ns/", "@/game", "@ns/a/b", "ns/game", "@ns/Game", "@ns/" + part64 + "g", ""})
        EXPECT_FALSE(is_valid_experience_id(id)) << id;

    struct Case { std::string_view name; std::string_view result; };
    // Naming Case in the first row fixes the list's element type, so later rows can be bare
    // braces. Text without both the @ and the slash gets the general message; text with that shape
    // but a bad part is quoted back.
    for (auto [name, result] : {Case{"ns/game", "dependency names use @namespace/name"},
                                {"@ns", "dependency names use @namespace/name"},
                                {"", "dependency names use @namespace/name"},
                                {"@ns/Game", "invalid dependency name: @ns/Game"},
                                {"@ns/", "invalid dependency name: @ns/"},
                                {"@-ns/x", "invalid dependency name: @-ns/x"},
                                {"@my-studio/space_game", "my-studio/space_game"}}) {
        auto parsed = parse_dependency_name(name);
        EXPECT_EQ(parsed ? *parsed : std::string_view(parsed.error()), result) << name;
    }
}

TEST(Names, PackagePaths) {
    const std::string safe240(240, 'a'), unsafe241(241, 'a');
    for (std::string_view path : {"assets/ui/panel.png", "mod.rn", "src/com0.rn", "console.rn", "lpt0", "a/b c/d"})
        EXPECT_TRUE(is_safe_package_path(path)) << path;
    EXPECT_TRUE(is_safe_package_path(safe240));
    // Device names are matched without regard to case and up to the first dot of a segment, so
    // Nul.tar.gz fails while console.rn and com0.rn pass.
    for (std::string_view path : {"/mod.rn", "src/", "a//b", ".morvic-deps/x.json", "a/.hidden", "a./b", "a /b", "aux",
                                  "src/con.rn", "Nul.tar.gz", "lpt9.txt", "COM1", "a:b", "a\\b", "caf\xc3\xa9.rn", "a\tb",
                                  "a\x7f", "a?b", "a|b", "a\"b", "a*b", "a<b", ""})
        EXPECT_FALSE(is_safe_package_path(path)) << path;
    EXPECT_FALSE(is_safe_package_path(unsafe241));
    EXPECT_TRUE(has_unsafe_path_segment("a/prn.x"));
    EXPECT_FALSE(has_unsafe_path_segment("a/prnx"));
}

TEST(InviteCodes, ParseAndFormat) {
    struct Case { std::string_view text; std::string_view code; };
    for (auto [text, code] : {Case{"abcd-1234", "ABCD1234"}, {"ABCD1234", "ABCD1234"}, {" ABCD 1234 \u3000", "ABCD1234"},
                              {"morvic://join/abcd-1234?server=x", "ABCD1234"},
                              {"https://example.org/g/join/ABCD-1234#top", "ABCD1234"},
                              {"morvic://join/join/ABCD1234/", "ABCD1234"}, {"MORVIC://JOIN/ABCD1234", "MORVICJOINABCD1234"},
                              {"join/abcd1234", "JOINABCD1234"}, {"", ""}, {" \t\n", ""}, {"caf\xc3\xa9", "CAF"}})
        EXPECT_EQ(parse_invite_code(text), code) << text;
    EXPECT_EQ(format_invite_code("abcd1234"), "ABCD-1234");
    // Eight characters go in but six remain once the hyphens are dropped; the hyphen is inserted
    // only when exactly eight remain.
    EXPECT_EQ(format_invite_code("ab-cd-12"), "ABCD12");
    EXPECT_EQ(format_invite_code("abcd12345"), "ABCD12345");
}

TEST(ClientVersion, SupportAndTrustedNamespaces) {
    struct Case { std::optional<std::string> requirement; bool supported; };
    // An empty requirement counts as none here, whereas DraftPackage::validate rejects it.
    // Unparsable text means unsupported.
    for (auto [requirement, supported] : {Case{std::nullopt, true}, {"", true}, {">=0.5", false}, {"^0.4", true},
                                          {">=0.4.0", true}, {"not a requirement", false}}) {
        ModRelease release;
        release.client_version = requirement;
        EXPECT_EQ(release.supports_client_version(app_version), supported) << requirement.value_or("(none)");
    }
    EXPECT_EQ(default_trusted_namespaces(), std::vector<std::string>{"morvic"});
}
