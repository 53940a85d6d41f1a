#include <gtest/gtest.h>

#include "protocol/dependencies.h"
#include "protocol/error_report.h"
#include "protocol/requests.h"
#include "protocol/revision.h"
#include "record_cases.h"

using namespace protocol;

namespace {

ModRelease sample_release() {
    ModRelease r;
    r.attribution = {"rel-1", "@ns/game", "1.0.0", std::string(64, 'a')};
    r.publisher = {"7", "ann"};
    r.permissions = {Scope::RoomsHost};
    return r;
}

// Both layouts of the writer read back as the value.
template <typename T>
void expect_round_trips_indented(const T& value) {
    expect_round_trip(value);
    auto indented = from_json<T>(to_indented_json(value));
    ASSERT_TRUE(indented) << indented.error();
    EXPECT_EQ(*indented, value);
}

}  // namespace

TEST(JsonWriter, EscapesStringsByteExactly) {
    EXPECT_EQ(to_json(std::string("\"\\\t\x01/\xc3\xa9\x7f\x1b\b\f\n\r")),
              "\"\\\"\\\\\\t\\u0001/\xc3\xa9\x7f\\u001b\\b\\f\\n\\r\"");
    EXPECT_EQ(to_json(int64_t{-1}), "-1");
    EXPECT_EQ(to_json(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(to_json(std::vector<Scope>{}), "[]");
}

TEST(JsonWriter, NullOrLeftOutPerField) {
    DraftPackage package{.name = "demo", .version = "0.1.0", .entry = "mod.rn", .files = {{"mod.rn", "eA=="}}};
    EXPECT_EQ(to_json(package),
              R"({"name":"demo","version":"0.1.0","entry":"mod.rn","permissions":[],"files":[{"path":"mod.rn","data":"eA=="}]})");
    package.dependency_format = 1;
    package.client_version = ">=0.4.0";
    package.namespace_ = "my-studio";
    package.assets = {{"assets/a.png", "ab", 3, ""}, {"assets/b.png", "cd", 4, "https://x/b"}};
    EXPECT_EQ(to_json(package),
              R"({"dependency_format":1,"client_version":">=0.4.0","name":"demo","version":"0.1.0","entry":"mod.rn",)"
              R"("permissions":[],"files":[{"path":"mod.rn","data":"eA=="}],"assets":[{"path":"assets/a.png",)"
              R"("sha256":"ab","size":3},{"path":"assets/b.png","sha256":"cd","size":4,"url":"https://x/b"}],)"
              R"("namespace":"my-studio"})");
    expect_round_trips_indented(package);

    ModRelease release = sample_release();
    EXPECT_EQ(to_json(release),
              R"({"project_id":null,"visibility":"public","active":false,"attribution":{"release_id":"rel-1",)"
              R"("mod_id":"@ns/game","version":"1.0.0","content_hash":")" + std::string(64, 'a') +
                  R"("},"publisher":{"id":"7","username":"ann"},"permissions":["rooms:host"],"published":false,)"
                  R"("license":null,"tags":null,"published_by":null,"remix_of":null,"in_review":false,)"
                  R"("staff_recommended":false,"recommendations":0,"recommended_by_me":false,)"
                  R"("recommended_by_friends":[],"open_rooms":0,"active_players":0,"not_interested_by_me":false,)"
                  R"("community_score":0})");
    release.hold = HoldView{"h1", HoldScope::Package, "t", HoldReason::NeedsContact, std::nullopt, std::nullopt, 5};
    EXPECT_EQ(to_json(*release.hold),
              R"({"id":"h1","scope":"package","target":"t","reason":"needs_contact","note":null,"held_at":5})");
    release.hold->held_by = Account{"1", "mod"};
    release.license = License::RemixWithCredit;
    release.tags = ContentTags{Violence::Fantasy, Fear::MildSpooky, true, false, true};
    release.changelog = "fixes";
    release.published_at = -3;
    release.client_version = "^0.4";
    release.recommended_by_friends = {"bo"};
    expect_round_trips_indented(release);

    EXPECT_EQ(to_json(AccessGrant{"bo", std::nullopt}), R"({"username":"bo","role":null})");
    EXPECT_EQ(to_json(ModGrantRequest{"r", {Scope::RoomsPlay}, std::nullopt}),
              R"({"release_id":"r","permissions":["rooms:play"],"room_id":null})");
    EXPECT_EQ(to_json(ReleaseRequest{.name = "n", .version = "1.0.0", .entry = "mod.rn"}),
              R"({"name":"n","version":"1.0.0","entry":"mod.rn","permissions":[],"files":[],"kept":[]})");
    EXPECT_EQ(to_json(NamespaceTokenRequest{"ns", "ci", 30}), R"({"namespace":"ns","label":"ci","expires_in_days":30})");
    EXPECT_EQ(to_json(ErrorReport{"boom", std::nullopt, "linux", "0.4.0"}),
              R"({"message":"boom","platform":"linux","engine":"0.4.0"})");
}

TEST(JsonWriter, RecordsRoundTrip) {
    DownloadPackage download;
    download.revision = {"proj", sample_release(), {"9", "uploader"}, "mod.rn"};
    download.package = {.name = "lib", .version = "1.0.0", .entry = "mod.rn", .files = {{"mod.rn", "eA=="}}};
    expect_round_trips_indented(download);
    expect_round_trips_indented(RevisionFile{"a/b.rn", std::string(64, 'f'), 0});
    for (auto v : {Visibility::Public, Visibility::Draft, Visibility::Groups})
        EXPECT_EQ(from_json<Visibility>(to_json(v)), v);
    for (size_t i = 0; i < 7; ++i) {
        const auto reason = static_cast<ReportReason>(i);
        EXPECT_EQ(from_json<ReportReason>(to_json(reason)), reason);
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(from_json<ClaimStatus>(to_json(static_cast<ClaimStatus>(i))), static_cast<ClaimStatus>(i));
        EXPECT_EQ(from_json<HoldScope>(to_json(static_cast<HoldScope>(i))), static_cast<HoldScope>(i));
        EXPECT_EQ(from_json<Violence>(to_json(static_cast<Violence>(i))), static_cast<Violence>(i));
    }
    EXPECT_EQ(display_name(Fear::MildSpooky), "MildSpooky");
    EXPECT_EQ(display_name(ReportReason::ContactOrLinks), "ContactOrLinks");
    std::vector<Scope> scopes{Scope::RoomsHost, Scope::RoomsRead, Scope::RoomsPlay};
    sort_scopes(scopes);
    EXPECT_EQ(to_json(scopes), R"(["rooms:read","rooms:play","rooms:host"])");
}

TEST(LockFile, IndentedTextAndReadBack) {
    DependencyLock lock;
    EXPECT_EQ(write_lock(lock), "{\n  \"version\": 1,\n  \"packages\": {}\n}");
    EXPECT_EQ(write_lock(lock).size(), 36u);
    lock.packages["@zz/b"] = {"2.0.0", "p2", "r2", "h2"};
    lock.packages["@Ab/a\t\""] = {"1.0.0", "p1", "r1", "h1"};
    const std::string text = write_lock(lock);
    EXPECT_EQ(text,
              "{\n  \"version\": 1,\n  \"packages\": {\n    \"@Ab/a\\t\\\"\": {\n      \"version\": \"1.0.0\",\n"
              "      \"project\": \"p1\",\n      \"release\": \"r1\",\n      \"hash\": \"h1\"\n    },\n"
              "    \"@zz/b\": {\n      \"version\": \"2.0.0\",\n      \"project\": \"p2\",\n      \"release\": \"r2\",\n"
              "      \"hash\": \"h2\"\n    }\n  }\n}");
    EXPECT_EQ(write_lock(lock), text);
    EXPECT_EQ(from_json<DependencyLock>(text), lock);
    auto twice = from_json<DependencyLock>(
        R"({"version":1,"packages":{"@a/b":["1","p","r","h"],"@a/b":["2","p","r","h"]},"extra":1})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->packages.size(), 1u);
    EXPECT_EQ(twice->packages.at("@a/b").version, "2");
    EXPECT_EQ(from_json<DependencyLock>(R"({"version":1,"packages":[]})").error(),
              "invalid type: sequence, expected a map at line 1 column 24");
}

TEST(Manifest, ReadsOnlyItsFields) {
    auto manifest = from_json<DependencyManifest>(
        R"({"name":"x","version":"1.0.0","api_version":null,"dependencies":{"@b/x":"^1","@a/y":"~2"},"ui":{"a":[1]}})");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, "1.0.0");
    EXPECT_FALSE(manifest->api_version);
    EXPECT_EQ(manifest->dependencies.begin()->first, "@a/y");
    for (const char* empty : {"{}", "[]", R"({"other":true})"}) EXPECT_EQ(from_json<DependencyManifest>(empty), DependencyManifest{});
    EXPECT_EQ(from_json<DependencyManifest>(R"({"dependencies":null})").error(),
              "invalid type: null, expected a map at line 1 column 20");
    EXPECT_EQ(from_json<DependencyManifest>(R"({"other":[1,2})").error(), "expected `,` or `]` at line 1 column 14");
}
