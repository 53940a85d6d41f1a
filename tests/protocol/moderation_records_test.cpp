/*
 * Checks the JSON form of the moderation records: reports, flags, holds, network claims, disputes,
 * and the queue that gathers them for a moderator. Accepted input goes through read_ok and is
 * compared as a record, while expect_reads takes tables of inputs with the message expected for
 * each, written without positions. Records that are sent out are compared with their exact text.
 * The key strings at the top are shared, so a change to them affects the queue test as well as the
 * test of the single record.
 */
#include <gtest/gtest.h>

#include "protocol/moderation.h"
#include "record_cases.h"

using namespace protocol;

namespace {

// Has no count on purpose: the cases append different counts, and the bare string serves as the
// missing-field case.
const std::string report_keys = R"("id":"r1","reporter":["1","ann"],"kind":"room","target":"t","label":"L",)"
                                R"("reason":"copied","created_at":4)";
// Complete as it stands, because only the optional token and token_host are left out. Cases append
// those, an unknown key or a duplicate.
const std::string claim_keys = R"("id":"c1","network":"home","owner":["1","ann"],"adults":[["2","bo"]],)"
                               R"("had_months":3,"expect_months":12,"proof":"records","verified":true,)"
                               R"("contact":"ann@x","status":"active","created_at":1,"expires_at":2)";
// Unlike the two strings above, this one has its braces, so it can be placed in a list as it is.
const std::string hold = R"({"id":"h","scope":"release","target":"r","reason":"other","held_at":1})";

}  // namespace

TEST(ModerationRecords, Reports) {
    const ReportView report = read_ok<ReportView>("{" + report_keys + R"(,"count":2})");
    // The values follow the order of the struct, where count comes before created_at, so the 2
    // precedes the 4.
    EXPECT_EQ(report, (ReportView{"r1", {"1", "ann"}, ReportKind::Room, "t", "L", ReportReason::Copied, 2, 4}));
    // The same report with its keys in reverse order and the kind in object form must give an
    // equal record.
    EXPECT_EQ(read_ok<ReportView>(R"({"count":2,"created_at":4,"reason":"copied","label":"L","target":"t",)"
                                  R"("kind":{"room":null},"reporter":["1","ann"],"id":"r1"})"),
              report);
    // A value is checked as soon as it is read, and missing fields only at the end. That is why a
    // case for a wrong value, such as {"kind":2}, needs no other keys. The count may be as high as
    // 4294967295, and 3.0 is refused although it is a whole number.
    expect_reads<ReportView>({
        {"{" + report_keys + "}", "missing field `count`"},
        {R"({"id":"r","reporter":["1","a"],"kind":"room","target":"t","reason":"other","created_at":1})",
         "missing field `label`"},
        {"{" + report_keys + R"(,"count":4294967295})", "(read)"},
        {"{" + report_keys + R"(,"count":-1})", "invalid value: integer `-1`, expected u32"},
        {"{" + report_keys + R"(,"count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {"{" + report_keys + R"(,"count":3.0})", "invalid type: floating point `3.0`, expected u32"},
        {R"({"kind":"Room"})", "unknown variant `Room`, expected one of `experience`, `player`, `room`"},
        {R"({"kind":2})", "expected value"},
        {R"({"reason":"spam"})",
         "unknown variant `spam`, expected one of `not_allowed`, `contact_or_links`, `bullying`, `wrong_tags`, "
         "`copied`, `cheating`, `other`"},
        {R"(["r",["1","a"],"room","t","L","other",1,2,3])", "trailing characters"},
        {R"(["r",["1","a"],"room","t","L","other",1])", "invalid length 7, expected struct ReportView with 8 elements"},
        {"\"r\"", "invalid type: string \"r\", expected struct ReportView"},
    });

    // Here the id is a number, while a report's id is a string. The reason is free text, so "spam"
    // is fine in a flag though ReportReason refuses it.
    const FlagView bare = read_ok<FlagView>(R"({"id":12,"what":"a room name","reason":"spam","created_at":3})");
    EXPECT_EQ(bare, (FlagView{12, std::nullopt, std::nullopt, "a room name", "spam", std::nullopt, 3}));
    // Explicit nulls and an unknown key must lead to the same record as leaving them out, and so
    // must the array form that follows.
    EXPECT_EQ(read_ok<FlagView>(R"({"id":12,"account":null,"room":null,"excerpt":null,"what":"a room name",)"
                                R"("reason":"spam","created_at":3,"extra":[{"x":1}]})"),
              bare);
    EXPECT_EQ(read_ok<FlagView>(R"([12,null,null,"a room name","spam",null,3])"), bare);
    // The first case repeats a key whose value was null both times. The reader therefore has to
    // remember which keys it has seen; checking whether the optional already holds a value
    // wouldn't catch this.
    expect_reads<FlagView>({
        {R"({"account":null,"account":null})", "duplicate field `account`"},
        {R"({"id":"12","what":"w","reason":"r","created_at":3})", "invalid type: string \"12\", expected i64"},
        {R"({"id":1,"reason":"r","created_at":3})", "missing field `what`"},
        {R"({"what":"w"})", "missing field `id`"},
        {R"({"id":1,"what":"w","reason":"r"})", "missing field `created_at`"},
        {R"([12,null,null,"w","r",null])", "invalid length 6, expected struct FlagView with 7 elements"},
        {"true", "invalid type: boolean `true`, expected struct FlagView"},
    });
    // Fills all three optional members, including an account nested in array form, so that the
    // round trip covers them with values too.
    const FlagView full = read_ok<FlagView>(R"([12,["1","ann"],"room-1","w","r","bad words",3])");
    expect_round_trip(full);

    EXPECT_EQ(to_json(CreateReportRequest{ReportKind::Room, "r1", ReportReason::ContactOrLinks}),
              R"({"kind":"room","target":"r1","reason":"contact_or_links"})");
    EXPECT_EQ(to_json(ModerationAction{"withdraw"}), R"({"action":"withdraw"})");
}

TEST(ModerationRecords, Holds) {
    // In array form note and held_by may be missing, but held_at after them may not. Five elements
    // end with the note, held_by falls back to its default, and held_at at index 6 is the one
    // reported, hence length 6. The largest held_at is one below 9223372036854775808, and a
    // fraction or a quoted number is a type error.
    expect_reads<HoldView>({
        {R"({"held_at":1,"note":"n","reason":"other","target":"r","scope":"release","id":"h","held_by":["1","m"]})",
         "(read)"},
        {R"({"id":"h","scope":"release","target":"r","reason":"other"})", "missing field `held_at`"},
        {R"({"id":"h","target":"r","reason":"other"})", "missing field `scope`"},
        {R"({"id":"h","scope":"release","target":"r","reason":"other","note":null,"held_by":null,"held_at":1})", "(read)"},
        {R"({"scope":"Namespace"})", "unknown variant `Namespace`, expected one of `release`, `package`, `namespace`, `account`"},
        {R"({"reason":null})", "expected value"},
        {R"({"id":"h","scope":"release","target":"r","reason":"other","held_at":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"id":"h","scope":"release","target":"r","reason":"other","held_at":1.5})",
         "invalid type: floating point `1.5`, expected i64"},
        {R"({"id":"h","scope":"release","target":"r","reason":"other","held_at":"5"})",
         "invalid type: string \"5\", expected i64"},
        {R"(["h","release","t","other",null,null,7])", "(read)"},
        {R"(["h","release","t","other","n"])", "invalid length 6, expected struct HoldView with 7 elements"},
        {R"(["h","release","t"])", "invalid length 3, expected struct HoldView with 7 elements"},
        {R"(["h","release","t","other",null,null,7,8])", "trailing characters"},
        {R"({"id":"h","id":"h"})", "duplicate field `id`"},
        {"5", "invalid type: integer `5`, expected struct HoldView"},
    });
    // The object form of an enum also works inside a record.
    EXPECT_EQ(read_ok<HoldView>(R"({"id":"h","scope":{"namespace":null},"target":"ns","reason":"other","held_at":-5})").scope,
              HoldScope::Namespace);
    // held_at is signed, and the reader sets no lower limit of zero.
    EXPECT_EQ(read_ok<HoldView>(R"({"id":"h","scope":"release","target":"r","reason":"other","held_at":-5})").held_at, -5);

    HoldView view{"h", HoldScope::Account, "ann", HoldReason::Other, std::nullopt, std::nullopt, 7};
    // An empty note is written as null, but an empty held_by is left out. Code that reads this
    // output has to handle both ways of saying nothing.
    EXPECT_EQ(to_json(view), R"({"id":"h","scope":"account","target":"ann","reason":"other","note":null,"held_at":7})");
    view.note = "call us";
    view.held_by = Account{"9", "mod"};
    // When held_by is present, it takes its declared place between note and held_at instead of
    // going to the end.
    EXPECT_EQ(to_json(view), R"({"id":"h","scope":"account","target":"ann","reason":"other","note":"call us",)"
                             R"("held_by":{"id":"9","username":"mod"},"held_at":7})");
    expect_round_trip(view);
    // The request follows the same rule as the view: an empty note is sent as null and not
    // dropped.
    EXPECT_EQ(to_json(CreateHoldRequest{HoldScope::Release, "rel-1", HoldReason::NeedsContact, std::nullopt}),
              R"({"scope":"release","target":"rel-1","reason":"needs_contact","note":null})");
    EXPECT_EQ(to_json(CreateHoldRequest{HoldScope::Package, "@a/b", HoldReason::ServerIssue, "x"}),
              R"({"scope":"package","target":"@a/b","reason":"server_issue","note":"x"})");
}

TEST(ModerationRecords, ClaimsAndDisputes) {
    const NetworkClaimView claim = read_ok<NetworkClaimView>("{" + claim_keys + "}");
    // Both members are optional, so the test is true if either was filled although the text names
    // neither.
    EXPECT_FALSE(claim.token || claim.token_host);
    EXPECT_EQ(claim.proof, ClaimProof::Records);
    EXPECT_EQ(claim.status, ClaimStatus::Active);
    EXPECT_EQ(read_ok<NetworkClaimView>("{" + claim_keys + R"(,"token":null,"token_host":null,"x":{"y":[]}})"), claim);
    // An array must give token and token_host their places as nulls, because the required contact,
    // status and times come after them.
    EXPECT_EQ(read_ok<NetworkClaimView>(R"(["c1","home",["1","ann"],[["2","bo"]],3,12,"records",true,null,null,)"
                                        R"("ann@x","active",1,2])"),
              claim);
    // Gathers the edge values: no adults, zero months, the largest u32, an enum in object form and
    // negative times. The expiry of -2 lies before the creation at -1 and is still read, as the
    // reader doesn't compare members with each other.
    const NetworkClaimView with_token = read_ok<NetworkClaimView>(
        R"(["c1","home",["1","ann"],[],0,4294967295,"token",false,"tok","router.local","c",{"lapsed":null},-1,-2])");
    EXPECT_EQ(with_token.token, "tok");
    EXPECT_EQ(with_token.status, ClaimStatus::Lapsed);
    EXPECT_TRUE(with_token.adults.empty());
    // Eight array elements stop before token. It may be absent from an object but has no default
    // in an array, so the length reported is 8 and not that of the later contact. In the second
    // case adults is named and not expect_months, because it is declared earlier. The repeated
    // contact is refused at its key, before its null could cause a type error.
    expect_reads<NetworkClaimView>({
        {R"({"id":"c","owner":["1","a"]})", "missing field `network`"},
        {R"({"id":"c","network":"n","owner":["1","a"],"had_months":1})", "missing field `adults`"},
        {R"(["c1","home",["1","ann"],[],3,12,"records",true])",
         "invalid length 8, expected struct NetworkClaimView with 14 elements"},
        {R"({"had_months":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"had_months":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"expect_months":1e1})", "invalid type: floating point `10.0`, expected u32"},
        {R"({"proof":"Token"})", "unknown variant `Token`, expected one of `inside`, `token`, `records`"},
        {R"({"status":"closed"})", "unknown variant `closed`, expected one of `pending`, `active`, `suspended`, `lapsed`"},
        {"{" + claim_keys + R"(,"contact":null})", "duplicate field `contact`"},
        {R"({"verified":null})", "invalid type: null, expected a boolean"},
    });

    // The list of claims may be empty, but the key has to be there: the table below refuses both
    // its absence and null.
    const NetworkDisputeView dispute = read_ok<NetworkDisputeView>(
        R"({"id":"d","reporter":["3","cy"],"network":"home","why":"mine","contact":"c@x","claims":[],"created_at":1})");
    EXPECT_TRUE(dispute.claims.empty());
    EXPECT_EQ(read_ok<NetworkDisputeView>(R"(["d",["3","cy"],"home","mine","c@x",["c1","c2"],1])").claims,
              (std::vector<std::string>{"c1", "c2"}));
    expect_reads<NetworkDisputeView>({
        {R"("d")", "invalid type: string \"d\", expected struct NetworkDisputeView"},
        {R"({"id":"d","reporter":["3","cy"],"network":"home","why":"w","contact":"c","created_at":1})",
         "missing field `claims`"},
        {R"(["d",["3","cy"],"home","w","c",[]])", "invalid length 6, expected struct NetworkDisputeView with 7 elements"},
        {R"({"claims":null})", "invalid type: null, expected a sequence"},
    });
}

TEST(ModerationRecords, Queue) {
    // Reports, flags and pending are required even when empty. The four lists after them default
    // to empty, so this equals a default-constructed queue.
    const ModerationQueue empty = read_ok<ModerationQueue>(R"({"reports":[],"flags":[],"pending":[]})");
    EXPECT_EQ(empty, ModerationQueue{});
    EXPECT_EQ(read_ok<ModerationQueue>("[[],[],[]]"), ModerationQueue{});
    // Trusted namespaces are the seventh element, so the array form needs the empty lists in front
    // to reach them.
    EXPECT_EQ(read_ok<ModerationQueue>(R"([[],[],[],[],[],[],["alpha"]])").trusted_namespaces,
              std::vector<std::string>{"alpha"});
    // Mixes object and array forms at several depths, since each nested record may choose its own
    // form whatever the outer one uses. The unknown key future is skipped.
    const ModerationQueue full = read_ok<ModerationQueue>(
        R"({"reports":[{)" + report_keys + R"(,"count":1}],"flags":[[1,null,null,"w","r",null,2]],)"
        R"("pending":[{"visibility":"public","active":true,"attribution":["r","@a/b","1.0.0","h"],)"
        R"("publisher":["1","u"],"permissions":[],"published":false,"in_review":true}],)"
        R"("claims":[{)" + claim_keys + R"(}],"disputes":[["d",["3","cy"],"home","w","c",["c1"],1]],)"
        R"("holds":[)" + hold + R"(],"trusted_namespaces":["alpha","beta"],"future":{"a":[1,2]}})");
    EXPECT_EQ(full.reports.size(), 1u);
    EXPECT_EQ(full.flags.size(), 1u);
    // at() throws when a list came back empty, so the test fails with an exception instead of
    // reading past the end.
    EXPECT_TRUE(full.pending.at(0).in_review);
    EXPECT_EQ(full.claims.at(0).network, "home");
    EXPECT_EQ(full.disputes.at(0).claims.at(0), "c1");
    EXPECT_EQ(full.holds.at(0).id, "h");
    EXPECT_EQ(full.trusted_namespaces, (std::vector<std::string>{"alpha", "beta"}));
    // Errors inside nested records come out with the same wording as on their own: the second hold
    // lacks held_at, and that is the message for the whole queue. A repeated holds key is refused,
    // not merged, even when both lists are empty.
    expect_reads<ModerationQueue>({
        {R"({"reports":[],"flags":[]})", "missing field `pending`"},
        {R"({"reports":[]})", "missing field `flags`"},
        {R"({"reports":[],"flags":[],"pending":[],"holds":null})", "invalid type: null, expected a sequence"},
        {R"({"reports":[],"flags":[],"pending":[],"holds":[]})", "(read)"},
        {R"({"reports":[],"flags":[],"pending":[],"holds":[],"holds":[]})", "duplicate field `holds`"},
        {R"({"reports":[],"flags":[],"pending":[],"holds":[)" + hold +
             R"(,{"id":"h","scope":"release","target":"r","reason":"other"}]})",
         "missing field `held_at`"},
        {R"({"reports":[],"flags":[],"pending":[{"visibility":"public"}]})", "missing field `active`"},
        {"[[],[]]", "invalid length 2, expected struct ModerationQueue with 7 elements"},
        {"[]", "invalid length 0, expected struct ModerationQueue with 7 elements"},
        {"[[],[],[],[],[],[],[],[]]", "trailing characters"},
        {"null", "invalid type: null, expected struct ModerationQueue"},
    });

    // The request uses the key namespaces, whereas the queue shows the list under
    // trusted_namespaces.
    EXPECT_EQ(to_json(TrustedNamespacesRequest{{"alpha", "beta"}}), R"({"namespaces":["alpha","beta"]})");
    // An empty list is still written out, so a request without namespaces differs from one without
    // the key.
    EXPECT_EQ(to_json(TrustedNamespacesRequest{}), R"({"namespaces":[]})");
}
