/*
 * Checks the JSON forms of project, error report, publishing, mod grant and namespace token
 * records, along with two bits of logic: building an error report and deciding whether a grant is
 * still usable. Records that are read accept an object with named keys or an array in field order,
 * and the tests compare both forms with the same value. Rejected input is matched against the full
 * error text, and "(read)" in a table marks input that must be accepted. Records that are sent are
 * compared as exact JSON strings, so key order matters there.
 */
#include <gtest/gtest.h>

#include "protocol/error_report.h"
#include "protocol/mod_grant.h"
#include "protocol/namespace_token.h"
#include "protocol/project.h"
#include "protocol/publish_request.h"
#include "protocol/requests.h"
#include "record_cases.h"

using namespace protocol;

namespace {

// Holds only the fields a release cannot do without, and mixes both forms: an object whose
// attribution and publisher are arrays. It is pasted into larger records below, so it must remain
// a complete JSON value.
const std::string release = R"({"visibility":"draft","active":true,"attribution":["r1","@a/b","1.0.0","h"],)"
                            R"("publisher":["1","ann"],"permissions":["rooms:play"],"published":false})";
const std::string tags = R"({"violence":"cartoon","fear":"horror","competitive":true,"mild_language":false,)"
                         R"("simulated_gambling":false})";
const std::string grant_info = R"({"id":"g","mod_release":["r1","@a/b","1.0.0","h"],"permissions":["rooms:host"],)"
                               R"("expires_at":1000,"revoked":false})";

}  // namespace

TEST(ProjectRecords, ProjectsAndAccess) {
    // The keys latest and versions are absent, and come out as no value and an empty list.
    const Project bare = read_ok<Project>(R"({"id":"p","name":"Game","owner":["1","ann"],"role":"collaborator"})");
    EXPECT_EQ(bare, (Project{"p", "Game", {"1", "ann"}, ProjectRole::Collaborator, std::nullopt, {}}));
    // The array form may stop after role, because the two fields that follow have defaults.
    EXPECT_EQ(read_ok<Project>(R"(["p","Game",["1","ann"],"collaborator"])"), bare);
    EXPECT_EQ(read_ok<Project>(R"({"id":"p","name":"Game","owner":["1","ann"],"role":"collaborator","latest":null})"), bare);
    const Project full = read_ok<Project>(R"(["p","Game",["1","ann"],"owner",)" + release + ",[" + release + "," +
                                          release + "]]");
    ASSERT_TRUE(full.latest);
    EXPECT_EQ(full.latest->attribution.mod_id, "@a/b");
    EXPECT_EQ(full.versions.size(), 2u);
    // An absent versions key is fine but null is not, unlike latest, where null means none. Three
    // elements are too few, though the message speaks of all 6 fields rather than the 4 required.
    // Key and variant names are case-sensitive: Role is skipped as an unknown key, so role is
    // reported missing.
    expect_reads<Project>({
        {R"({"id":"p","name":"G","owner":["1","a"],"role":"owner","versions":null})",
         "invalid type: null, expected a sequence"},
        {R"(["p","G",["1","a"]])", "invalid length 3, expected struct Project with 6 elements"},
        {R"(["p","G",["1","a"],"owner",null,[],1])", "trailing characters"},
        {R"({"id":"p","owner":["1","a"]})", "missing field `name`"},
        {R"({"id":"p","name":"G","owner":["1","a"],"role":"Owner"})",
         "unknown variant `Owner`, expected one of `owner`, `collaborator`, `tester`"},
        {R"({"id":"p","name":"G","owner":["1","a"],"Role":"owner"})", "missing field `role`"},
        {R"({"id":"p","name":"G","owner":["1","a"],"role":"owner","latest":{"visibility":"public"}})",
         "missing field `active`"},
    });
    // One list may mix both forms. The error from the nested release surfaces as it is, without
    // saying which project it came from.
    EXPECT_EQ(read_message<std::vector<Project>>(
                  R"([["p","G",["1","a"],"owner"],{"id":"q","name":"H","owner":["1","a"],"role":"owner","latest":[]}])"),
              "invalid length 0, expected struct ModRelease with 24 elements");

    const AccessEntry entry = read_ok<AccessEntry>(R"([["2","bo"],"tester"])");
    EXPECT_EQ(entry, (AccessEntry{{"2", "bo"}, ProjectRole::Tester}));
    // Key order is free, and an unknown key is skipped along with everything nested in it.
    EXPECT_EQ(read_ok<AccessEntry>(R"({"role":"tester","extra":{"a":{"b":[]}},"account":{"id":"2","username":"bo"}})"),
              entry);
    expect_reads<AccessEntry>({
        {"{}", "missing field `account`"},
        {R"({"account":["2","bo"]})", "missing field `role`"},
        {R"([["2","bo"]])", "invalid length 1, expected struct AccessEntry with 2 elements"},
    });
    EXPECT_EQ(to_json(AccessGrant{"bo", ProjectRole::Tester}), R"({"username":"bo","role":"tester"})");
    EXPECT_EQ(to_json(NameRequest{"Remix"}), R"({"name":"Remix"})");
}

TEST(ProjectRecords, ErrorReports) {
    // The root is removed together with the slash after it, wherever it occurs in the message. In
    // /mods/gamex/y the root's text is followed by x, so that path stays whole.
    const ErrorReport plain = make_error_report("boom at /mods/game/main.rn:3 and /mods/game/lib/x.rn, not /mods/gamex/y",
                                                "/mods/game", std::nullopt);
    EXPECT_EQ(plain.message, "boom at main.rn:3 and lib/x.rn, not /mods/gamex/y");
    EXPECT_EQ(to_json(plain), R"({"message":"boom at main.rn:3 and lib/x.rn, not /mods/gamex/y","platform":"windows",)"
                              R"("engine":"0.4.0"})");
    // State that is one byte over the limit is dropped entirely, not cut short, and the report is
    // still made without it.
    const std::string at_limit(error_report_state_limit, 'x');
    EXPECT_EQ(make_error_report("e", "/m", at_limit).state, at_limit);
    EXPECT_FALSE(make_error_report("e", "/m", at_limit + "x").state);
    // State goes out as a JSON string with its quotes escaped, not as a nested object. When there
    // is none the key is omitted, as in the plain report above.
    EXPECT_EQ(to_json(make_error_report("e", "/m", R"({"hp":3})")),
              R"({"message":"e","state":"{\"hp\":3}","platform":"windows","engine":"0.4.0"})");

    // Left without braces so that the cases below can append a state key or wrap it as a list
    // element.
    const std::string view_keys = R"("id":"e","release_id":"r","version":"1.0.0","message":"m","platform":"windows",)"
                                  R"("engine":"0.4.0","count":2,"first_at":-1,"last_at":5)";
    const ErrorReportView view = read_ok<ErrorReportView>("{" + view_keys + "}");
    EXPECT_FALSE(view.state);
    EXPECT_EQ(view.first_at, -1);
    EXPECT_EQ(read_ok<ErrorReportView>("{" + view_keys + R"(,"state":null})"), view);
    // In the array form state cannot be left out: null has to hold its place, and an array ending
    // just before it fails with length 4. A count of 2.0 is refused although it is whole, and
    // since values are checked as they are read, that error comes ahead of the missing id.
    expect_reads<ErrorReportView>({
        {R"(["e","r","1.0.0","m",null,"windows","0.4.0",2,-1])",
         "invalid length 9, expected struct ErrorReportView with 10 elements"},
        {R"(["e","r","1.0.0","m"])", "invalid length 4, expected struct ErrorReportView with 10 elements"},
        {R"(["e","r","1.0.0","m",null,"windows","0.4.0",2,-1,5])", "(read)"},
        {R"({"count":2.0})", "invalid type: floating point `2.0`, expected i64"},
        {R"({"id":"e","release_id":"r"})", "missing field `version`"},
    });
    EXPECT_EQ(read_message<std::vector<ErrorReportView>>("[{" + view_keys + "},{}]"), "missing field `id`");
}

TEST(ProjectRecords, PublishRequests) {
    // The object is left open here, with every key but tags, so that each case can supply its own.
    const std::string keys = R"("id":"q","project_id":"p","release":)" + release +
                             R"(,"child":["3","kid"],"visibility":"groups","groups":[],"license":"free_to_use")";
    const PublishRequest request = read_ok<PublishRequest>("{" + keys + R"(,"tags":)" + tags + "}");
    EXPECT_EQ(request.child.username, "kid");
    EXPECT_EQ(request.tags, (ContentTags{Violence::Cartoon, Fear::Horror, true, false, false}));
    EXPECT_EQ(read_ok<PublishRequest>(R"(["q","p",)" + release + R"(,["3","kid"],"groups",[],"free_to_use",)" + tags + "]"),
              request);
    // An empty groups list must still be written out, as a missing key is an error. Tags are
    // stricter than the records around them: an unknown key is refused, and here that is reported
    // before the missing fear.
    expect_reads<PublishRequest>({
        {R"({"id":"q","project_id":"p","release":)" + release +
             R"(,"child":["3","kid"],"visibility":"groups","license":"free_to_use","tags":)" + tags + "}",
         "missing field `groups`"},
        {"{" + keys + R"(,"tags":null})", "invalid type: null, expected struct ContentTags"},
        {"{" + keys + R"(,"tags":{"violence":"none","x":1}})",
         "unknown field `x`, expected one of `violence`, `fear`, `competitive`, `mild_language`, `simulated_gambling`"},
        {R"({"project_id":"p"})", "missing field `id`"},
        {R"(["q","p",)" + release + R"(,["3","kid"],"groups",[],"free_to_use"])",
         "invalid length 7, expected struct PublishRequest with 8 elements"},
    });
    EXPECT_EQ(to_json(PublishAnswer{true, true}), R"({"accept":true,"rules":true})");
    // False values are written out, not omitted.
    EXPECT_EQ(to_json(PublishAnswer{false, false}), R"({"accept":false,"rules":false})");
}

TEST(ProjectRecords, ModGrants) {
    // The fixture has no room_id key, which reads as no room.
    const ModGrantInfo info = read_ok<ModGrantInfo>(grant_info);
    EXPECT_FALSE(info.room_id);
    EXPECT_EQ(info.mod_release.release_id, "r1");
    // Arrays need a null in the room's place; without it the expiry 1 slides into that slot and
    // fails as a non-string. 9223372036854775808 is one more than the largest signed 64-bit
    // integer, so it is refused instead of wrapping. With both expires_at and revoked missing, the
    // earlier field is the one named.
    expect_reads<ModGrantInfo>({
        {R"({"id":"g","mod_release":["r","m","v","h"],"permissions":[],"room_id":null,"expires_at":-1,"revoked":true})",
         "(read)"},
        {R"(["g",["r","m","v","h"],[],null,1,false])", "(read)"},
        {R"(["g",["r","m","v","h"],[],1,false])", "invalid type: integer `1`, expected a string"},
        {R"(["g",["r","m","v","h"],[],null,1])", "invalid length 5, expected struct ModGrantInfo with 6 elements"},
        {R"({"id":"g","mod_release":["r","m","v","h"],"permissions":[],"expires_at":1})", "missing field `revoked`"},
        {R"({"id":"g","mod_release":["r","m","v","h"],"permissions":[]})", "missing field `expires_at`"},
        {R"({"expires_at":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"expires_at":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"permissions":["rooms:write"]})",
         "unknown variant `rooms:write`, expected one of `rooms:read`, `rooms:play`, `rooms:host`"},
    });
    EXPECT_EQ(read_ok<ModGrant>(R"(["secret",)" + grant_info + "]"), (ModGrant{"secret", info}));
    EXPECT_EQ(read_message<ModGrant>(R"({"token":"secret"})"), "missing field `grant`");
    EXPECT_EQ(read_message<ModGrant>(R"(["secret"])"), "invalid length 1, expected struct ModGrant with 2 elements");

    // A grant stops being usable 120 units before it expires. With expiry at 1000, the time 879
    // still passes because 879 + 120 is below 1000, while 880 reaches it exactly and fails.
    EXPECT_TRUE(info.usable_at(1000 - 121));
    EXPECT_FALSE(info.usable_at(1000 - 120));
    ModGrantInfo revoked = info;
    revoked.revoked = true;
    // The time is far ahead of expiry, so only the revoked flag can produce this result.
    EXPECT_FALSE(revoked.usable_at(-1000000));
}

TEST(ProjectRecords, NamespaceTokens) {
    const NamespaceTokenInfo bare =
        read_ok<NamespaceTokenInfo>(R"({"id":"t","namespace":"ns","label":"ci","created_at":-2,"revoked":false,"x":[1]})");
    EXPECT_EQ(bare, (NamespaceTokenInfo{"t", "ns", "ci", -2, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(read_ok<NamespaceTokenInfo>(
                  R"({"id":"t","namespace":"ns","label":"ci","created_at":-2,"expires_at":null,"last_used_at":null,"revoked":false})"),
              bare);
    // Four elements are reported as length 6: the two optional times pass as absent, and the count
    // then names the place where the required revoked flag should be. Adding the two nulls
    // explicitly therefore gives the same message.
    expect_reads<NamespaceTokenInfo>({
        {R"({"id":"t","namespace":"ns","label":"ci","created_at":1})", "missing field `revoked`"},
        {R"({"created_at":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"created_at":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        {R"(["t","ns","ci",1])", "invalid length 6, expected struct NamespaceTokenInfo with 7 elements"},
        {R"(["t","ns","ci",1,null,null])", "invalid length 6, expected struct NamespaceTokenInfo with 7 elements"},
        {R"(["t","ns","ci",1,5,null,true])", "(read)"},
    });
    EXPECT_TRUE(read_ok<std::vector<NamespaceTokenInfo>>("[]").empty());
    // The forms can be nested freely, here an array for info inside an object.
    const CreatedNamespaceToken created =
        read_ok<CreatedNamespaceToken>(R"({"info":["t","ns","ci",1,null,null,false],"token":"mvp_x","y":0})");
    EXPECT_EQ(created.token, "mvp_x");
    // The first array element is info, so a lone string fails on its type before the length
    // matters.
    expect_reads<CreatedNamespaceToken>({
        {R"({"info":{"id":"t","namespace":"ns","label":"ci","created_at":1},"token":"x"})", "missing field `revoked`"},
        {R"(["x"])", "invalid type: string \"x\", expected struct NamespaceTokenInfo"},
        {"null", "invalid type: null, expected struct CreatedNamespaceToken"},
    });
    // An unset expiry leaves its key out instead of sending null.
    EXPECT_EQ(to_json(NamespaceTokenRequest{"ns", "ci", std::nullopt}), R"({"namespace":"ns","label":"ci"})");
}
