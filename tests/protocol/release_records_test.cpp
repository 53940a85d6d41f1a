#include <gtest/gtest.h>

#include "protocol/invite.h"
#include "protocol/release.h"
#include "record_cases.h"

using namespace protocol;

namespace {

const std::string required = R"("visibility":"public","active":true,"attribution":["r","@a/b","1.0.0","h"],)"
                             R"("publisher":["1","u"],"permissions":[],"published":true)";

std::string with(std::string_view member) { return "{" + required + "," + std::string(member) + "}"; }

}  // namespace

TEST(ReleaseRecords, FieldKindsAndRanges) {
    const ModRelease bare = read_ok<ModRelease>("{" + required + "}");
    EXPECT_EQ(read_ok<ModRelease>(R"([null,"public",true,["r","@a/b","1.0.0","h"],["1","u"],[],true])"), bare);
    EXPECT_EQ(read_ok<ModRelease>(with(R"("project_id":null,"license":null,"hold":null)")), bare);
    EXPECT_TRUE(bare.recommended_by_friends.empty());
    EXPECT_FALSE(bare.published_by || bare.remix_of || bare.changelog || bare.published_at);
    expect_reads<ModRelease>({
        {with(R"("community_score":4294967295)"), "(read)"},
        {with(R"("community_score":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
        {with(R"("open_rooms":-1)"), "invalid value: integer `-1`, expected u32"},
        {with(R"("active_players":1.5)"), "invalid type: floating point `1.5`, expected u32"},
        {with(R"("published_at":-1)"), "(read)"},
        {with(R"("published_at":9223372036854775808)"), "invalid value: integer `9223372036854775808`, expected i64"},
        {with(R"("recommended_by_friends":null)"), "invalid type: null, expected a sequence"},
        {with(R"("license":"Play_only")"),
         "unknown variant `Play_only`, expected one of `play_only`, `remix_with_credit`, `free_to_use`"},
        {R"({"visibility":"Public"})", "unknown variant `Public`, expected one of `public`, `draft`, `groups`"},
        {R"({"active":true,"attribution":["r","m","v","h"],"publisher":["1","u"],"published":true})",
         "missing field `visibility`"},
        {R"({"visibility":"public","active":true,"attribution":["r","m","v","h"],"permissions":[]})",
         "missing field `publisher`"},
        {with(R"("tags":{"violence":"none","fear":"none","competitive":true,"mild_language":true})"),
         "missing field `simulated_gambling`"},
        {with(R"("tags":{"violence":"none","fear":"boo","competitive":true})"),
         "unknown variant `boo`, expected one of `none`, `mild_spooky`, `horror`"},
        {with(R"("remix_of":{"release_id":"r","mod_id":"m","version":"v","content_hash":"h","x":[{}]})"), "(read)"},
        {with(R"("tags":["fantasy","horror",true])"), "invalid length 3, expected struct ContentTags with 5 elements"},
        {with(R"("recommend_filters":{"exclude_liked_hidden":true})"), "(read)"},
    });
    EXPECT_EQ(read_ok<ModRelease>(with(R"("tags":["fantasy","horror",true,false,true])")).tags,
              (ContentTags{Violence::Fantasy, Fear::Horror, true, false, true}));
    const std::string all = R"([null,"public",true,["r","m","v","h"],["1","u"],[],true,)"
                            R"(null,null,null,null,false,null,null,null,false,0,false,[],0,0,false,0,null)";
    EXPECT_EQ(read_message<ModRelease>(all + "]"), "(read)");
    EXPECT_EQ(read_message<ModRelease>(all + ",0]"), "trailing characters");
    EXPECT_EQ(read_message<std::vector<ModRelease>>("[{" + required + "}," + with(R"("recommendations":-1)") + "]"),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_message<RecommendFilters>(R"({"exclude_liked_hidden":true,"taste_boost":true})"),
              "missing field `exclude_hated_liked`");
}

TEST(ReleaseRecords, UnknownKeysAreNotWrittenBackAndVersionsAreChecked) {
    ModRelease release = read_ok<ModRelease>(with(R"("future":{"nested":[1,{"deep":true}]},"client_version":"^0.4")"));
    EXPECT_EQ(to_json(release).find("future"), std::string::npos);
    EXPECT_TRUE(release.supports_client_version(app_version));
    EXPECT_FALSE(release.supports_client_version("0.5.0"));
    release.client_version = "not a requirement";
    EXPECT_FALSE(release.supports_client_version(app_version));
    release.client_version.reset();
    EXPECT_TRUE(release.supports_client_version("99.0.0"));
    expect_round_trip(release);
    for (auto filters : {RecommendFilters{false, false, false}, RecommendFilters{true, false, true}})
        expect_round_trip(filters);
    EXPECT_EQ(to_json(RecommendFilters{true, false, true}),
              R"({"exclude_liked_hidden":true,"exclude_hated_liked":false,"taste_boost":true})");
    EXPECT_EQ(to_json(ContentTags{Violence::Realistic, Fear::None, false, true, false}),
              R"({"violence":"realistic","fear":"none","competitive":false,"mild_language":true,"simulated_gambling":false})");
    EXPECT_EQ(to_json(ModAttribution{"r", "@a/b", "1.0.0", "h"}),
              R"({"release_id":"r","mod_id":"@a/b","version":"1.0.0","content_hash":"h"})");
}
