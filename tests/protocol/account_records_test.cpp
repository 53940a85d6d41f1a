/*
 * Checks how account, session, terms, error and health records are read from JSON, and how request
 * bodies are written. Most cases pair a JSON text with either `(read)` or the exact error message,
 * so wording and the choice of which error comes first are both fixed here. Records may arrive as
 * objects or as arrays in field order, and the tests try both. The last part covers the text shown
 * for a failed request, which falls back to the HTTP status when the body can't be used.
 */
#include <gtest/gtest.h>

#include "protocol/api_error.h"
#include "protocol/session.h"
#include "record_cases.h"

using namespace protocol;

namespace {

// A bare key and value without outer braces, to be joined into an object. The text before it must
// end with a comma and the text after it must close the object.
const std::string terms = R"("terms":{"current":"t2","accepted":"t1"})";

}  // namespace

TEST(AccountRecords, AccountsAndSessions) {
    // Unknown keys are skipped however deeply they nest. In array form the length is exact: one
    // element is too short, and a third is reported as trailing characters. When both fields are
    // missing, `id` is named because it comes first.
    expect_reads<Account>({
        {R"({"id":"a1","username":"ann","x":{"y":[1,{"z":null}]}})", "(read)"},
        {R"(["a1","ann"])", "(read)"},
        {R"(["a1"])", "invalid length 1, expected struct Account with 2 elements"},
        {R"(["a1","ann","x"])", "trailing characters"},
        {R"({"username":"ann"})", "missing field `id`"},
        {"{}", "missing field `id`"},
        {R"({"id":"a","id":"a","username":"ann"})", "duplicate field `id`"},
        {"null", "invalid type: null, expected struct Account"},
    });
    EXPECT_EQ(read_ok<std::vector<Account>>("[]").size(), 0u);
    // The error of an inner record comes out unchanged, without saying which list element it was.
    EXPECT_EQ(read_message<std::vector<Account>>(R"([["1","a"],["2"]])"),
              "invalid length 1, expected struct Account with 2 elements");

    // `expires_at` may be negative but must be written as an integer. `1e2` is refused although
    // its value is whole, because the exponent makes it a floating point number.
    expect_reads<Session>({
        {R"({"token":"t","account":["1","a"],"expires_at":-4})", "(read)"},
        {R"({})", "missing field `token`"},
        {R"({"token":"t"})", "missing field `account`"},
        {R"({"token":"t","account":["1","a"]})", "missing field `expires_at`"},
        {R"({"token":"t","account":["1","a"],"expires_at":1.0})", "invalid type: floating point `1.0`, expected i64"},
        {R"({"token":"t","account":["1","a"],"expires_at":1e2})", "invalid type: floating point `100.0`, expected i64"},
        {R"(["t",["1","a"]])", "invalid length 2, expected struct Session with 3 elements"},
        {"null", "invalid type: null, expected struct Session"},
    });
    // The two forms can be mixed: an array outside with an object for the account inside.
    const Session session = read_ok<Session>(R"(["tok",{"id":"1","username":"ann"},7])");
    EXPECT_EQ(session, (Session{"tok", {"1", "ann"}, 7}));
}

TEST(AccountRecords, TermsAndStatus) {
    const TermsStatus only_current = read_ok<TermsStatus>(R"({"current":"t2"})");
    // A missing `accepted` means that no version has been accepted, so acceptance is needed.
    // Versions are compared exactly, and `T2` doesn't count as `t2`.
    EXPECT_FALSE(only_current.accepted);
    EXPECT_TRUE(only_current.needs_acceptance());
    EXPECT_FALSE(read_ok<TermsStatus>(R"({"current":"t2","accepted":"t2"})").needs_acceptance());
    EXPECT_TRUE(read_ok<TermsStatus>(R"({"current":"t2","accepted":"T2"})").needs_acceptance());
    expect_reads<TermsStatus>({
        {R"({"accepted":"t1"})", "missing field `current`"},
        {R"(["t2"])", "invalid length 1, expected struct TermsStatus with 2 elements"},
        {R"(["t2",null])", "(read)"},
    });

    const AccountStatus plain =
        read_ok<AccountStatus>(R"({"limited":true,"online":false,"can_release":true,)" + terms + "}");
    // Fields left out take their defaults: no guardian, not a moderator, and the three
    // recommendation filters on.
    EXPECT_EQ(plain, (AccountStatus{true, std::nullopt, false, true, {"t2", "t1"}, false, {true, true, true}}));
    // A default covers an absent field, not a null one: `guardian` is optional and takes null,
    // `moderator` is a plain boolean and doesn't. `recommend_filters` may be left out, but once
    // given it must be complete. In array form the second place is the guardian, hence `true`
    // there is refused as not a string.
    expect_reads<AccountStatus>({
        {R"({"limited":true,"guardian":null,"online":false,"can_release":true,)" + terms + "}", "(read)"},
        {R"({"limited":true,"online":false,"can_release":true,"moderator":null,)" + terms + "}",
         "invalid type: null, expected a boolean"},
        {R"({"limited":true,"can_release":true})", "missing field `online`"},
        {R"({"online":true})", "missing field `limited`"},
        {R"({"limited":true,"online":true,"terms":{"current":"a"}})", "missing field `can_release`"},
        {R"({"limited":true,"online":true,"can_release":false})", "missing field `terms`"},
        {R"({"limited":false,"online":true,"can_release":false,)" + terms +
             R"(,"recommend_filters":{"exclude_liked_hidden":true,"taste_boost":false}})",
         "missing field `exclude_hated_liked`"},
        {R"([false,"mum",true,false])", "invalid length 4, expected struct AccountStatus with 7 elements"},
        {R"([false,true,false])", "invalid type: boolean `true`, expected a string"},
        {"null", "invalid type: null, expected struct AccountStatus"},
    });
    // Five elements are enough, since the last two have defaults. Four are not, and that message
    // above still counts 7.
    const AccountStatus from_array = read_ok<AccountStatus>(R"([false,"mum",true,false,["t",null]])");
    EXPECT_EQ(from_array.guardian, "mum");
    EXPECT_FALSE(from_array.moderator);
    EXPECT_EQ(from_array.recommend_filters, (RecommendFilters{true, true, true}));
    const AccountStatus full = read_ok<AccountStatus>(R"([false,null,true,false,["t","t"],true,[false,true,false]])");
    EXPECT_TRUE(full.moderator);
    EXPECT_EQ(full.recommend_filters, (RecommendFilters{false, true, false}));
}

TEST(AccountRecords, RequestBodies) {
    EXPECT_EQ(to_json(LoginRequest{"ann", "p \"w\""}), R"({"username":"ann","password":"p \"w\""})");
    // The password keeps its outer spaces. The terms version is spelled out in the expected text,
    // so changing the constant needs a change here too.
    EXPECT_EQ(to_json(RegisterRequest{"ann", " pw ", 2010, 3, std::string(registration_terms_version)}),
              R"({"username":"ann","password":" pw ","birth_year":2010,"birth_month":3,"terms":"2026-11-24"})");
    // Writing does no range check: a birth year of -1 goes out as it is.
    EXPECT_EQ(to_json(RegisterRequest{"kid", "x", -1, 12, "t"}),
              R"({"username":"kid","password":"x","birth_year":-1,"birth_month":12,"terms":"t"})");
    EXPECT_EQ(to_json(AcceptTermsRequest{"t2"}), R"({"version":"t2"})");
}

TEST(ApiRecords, ErrorBodiesAndFailureTexts) {
    expect_reads<ApiError>({
        {R"({"error":"Name taken","detail":{"a":[1]}})", "(read)"},
        {R"(["boom"])", "(read)"},
        {"[]", "invalid length 0, expected struct ApiError with 1 element"},
        {R"({"error":1})", "invalid type: integer `1`, expected a string"},
        {R"({"error":"a","error":"b"})", "duplicate field `error`"},
    });
    // A readable error is shown by itself, without the status, and the extra key does no harm.
    EXPECT_EQ(api_failure_text(409, R"({"error":"Name taken","code":7})"), "Name taken");
    EXPECT_EQ(api_failure_text(400, "{\"error\":\"Bad\"}\n"), "Bad");
    const std::string long_error = R"({"error":")" + std::string(5000, 'x') + R"("})";
    // Each of these bodies gives the status text instead: not JSON, empty, too long, two documents
    // in a row, a repeated key, another key, and an array with no elements.
    for (auto [status, body] : std::initializer_list<std::pair<int, std::string>>{
             {502, "Bad gateway"},
             {502, ""},
             {500, long_error},
             {400, R"({"error":"a"}{"error":"b"})"},
             {400, R"({"error":"a","error":"b"})"},
             {400, R"({"message":"a"})"},
             {400, "[]"},
         })
        EXPECT_EQ(api_failure_text(status, body), fmt::format("Server returned HTTP {}", status)) << body;
    // Exactly the limit still reads.
    const std::string at_limit = R"({"error":")" + std::string(4096 - 12, 'y') + R"("})";
    // The wrapping takes 12 characters, 10 before the text and 2 after, leaving 4084 for the
    // message. This guards that sum, so the next check really sits on the limit.
    ASSERT_EQ(at_limit.size(), 4096u);
    EXPECT_EQ(api_failure_text(500, at_limit), std::string(4096 - 12, 'y'));
}

TEST(ApiRecords, Health) {
    const Health minimal = read_ok<Health>(R"({"status":"ok","protocol_version":24})");
    // The default list applies only when the field is absent. An empty list sent by the server
    // stays empty.
    EXPECT_EQ(minimal.trusted_namespaces, std::vector<std::string>{"morvic"});
    EXPECT_TRUE(read_ok<Health>(R"({"status":"ok","protocol_version":24,"trusted_namespaces":[]})")
                    .trusted_namespaces.empty());
    const Health from_array = read_ok<Health>(R"(["ok",25])");
    EXPECT_EQ(from_array.protocol_version, 25u);
    EXPECT_EQ(from_array.trusted_namespaces, std::vector<std::string>{"morvic"});
    EXPECT_EQ(read_ok<Health>(R"(["ok",0,["a","b"]])").trusted_namespaces, (std::vector<std::string>{"a", "b"}));
    // The version must fit 32 unsigned bits: 4294967295 reads and 4294967296 doesn't. A number out
    // of range is an invalid value, a fractional one an invalid type.
    expect_reads<Health>({
        {R"({"status":"ok","protocol_version":4294967295})", "(read)"},
        {R"({"protocol_version":24})", "missing field `status`"},
        {R"({"status":"ok"})", "missing field `protocol_version`"},
        {R"({"status":"ok","protocol_version":24.0})", "invalid type: floating point `24.0`, expected u32"},
        {R"({"status":"ok","protocol_version":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"status":"ok","protocol_version":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"status":"ok","protocol_version":24,"trusted_namespaces":null})", "invalid type: null, expected a sequence"},
        {R"({"status":"ok","protocol_version":24,"trusted_namespaces":[1]})", "invalid type: integer `1`, expected a string"},
        {R"(["ok"])", "invalid length 1, expected struct Health with 3 elements"},
        {"null", "invalid type: null, expected struct Health"},
    });
}
