#include <gtest/gtest.h>

#include "protocol/asset_upload.h"
#include "protocol/client_release.h"
#include "protocol/invite.h"
#include "record_cases.h"

using namespace protocol;

namespace {

const std::string secret = "https://acct.r2.example.com/bucket/assets/ab?X-Amz-Signature=deadbeef&X-Amz-Credential=k";

PackageAsset asset(std::string path, char digit) { return {std::move(path), std::string(64, digit), 3, ""}; }
PresignAssetSlot slot(char digit, std::string tag) { return {std::string(64, digit), "https://up/" + tag, "https://head/" + tag}; }

}  // namespace

TEST(UploadRecords, PresignAnswer) {
    const auto response = read_ok<PresignAssetsResponse>(R"({"assets":[{"sha256":"aa","upload_url":"u","head_url":"h",)"
                                                         R"("expires":9}],"x":1})");
    EXPECT_EQ(response.assets, (std::vector<PresignAssetSlot>{{"aa", "u", "h"}}));
    expect_reads<PresignAssetsResponse>({
        {"{}", "missing field `assets`"},
        {R"({"assets":[]})", "(read)"},
        {R"([[["aa","u"]]])", "invalid length 2, expected struct PresignAssetSlot with 3 elements"},
        {"[]", "invalid length 0, expected struct PresignAssetsResponse with 1 element"},
        {R"({"assets":[{"sha256":"aa","head_url":"h"}]})", "missing field `upload_url`"},
    });
    const std::vector<PackageAsset> assets{asset("assets/a.png", 'a'), {"assets/b.bin", "bb", 5000000000, "x"}};
    EXPECT_EQ(to_json(presign_request(assets)), R"({"assets":[{"sha256":")" + std::string(64, 'a') +
                                                    R"(","size":3},{"sha256":"bb","size":5000000000}]})");
}

TEST(UploadRecords, SlotsMatchAssetsByDigest) {
    const std::vector<PackageAsset> assets{asset("a", 'a'), asset("b", 'b'), asset("a-copy", 'a')};
    // Out of order, and the duplicate content has a slot of its own.
    auto matched = match_asset_slots(assets, {slot('b', "1"), slot('a', "2"), slot('a', "3")});
    ASSERT_TRUE(matched) << matched.error();
    EXPECT_EQ(*matched, (std::vector<size_t>{1, 0, 2}));
    EXPECT_EQ(match_asset_slots(assets, {slot('a', "1"), slot('b', "2")}).error(),
              "The server offered 2 upload slots for 3 assets");
    EXPECT_EQ(match_asset_slots({asset("a", 'a')}, {slot('a', "1"), slot('a', "2")}).error(),
              "The server offered 2 upload slots for 1 assets");
    EXPECT_EQ(match_asset_slots(assets, {slot('a', "1"), slot('b', "2"), slot('c', "3")}).error(),
              "The server offered no upload slot for a-copy");
    EXPECT_EQ(match_asset_slots({asset("z", 'z')}, {PresignAssetSlot{std::string(64, 'z'), secret, secret}}).value(),
              std::vector<size_t>{0});
    EXPECT_TRUE(match_asset_slots({}, {})->empty());
}

TEST(UploadRecords, PresignedAddressesAreRedacted) {
    EXPECT_EQ(redact_presigned_url(secret), "https://acct.r2.example.com/bucket/assets/ab");
    EXPECT_EQ(redact_presigned_url("https://Host.example:8443/a%20b?sig=1#frag"), "https://host.example:8443/a%20b");
    EXPECT_EQ(redact_presigned_url("https://user:pass@host/p?sig=1"), "https://host/p");
    EXPECT_EQ(redact_presigned_url("not a url?sig=1"), "(an unreadable address)");
    EXPECT_EQ(redact_presigned_url(secret).find("Signature"), std::string::npos);
}

TEST(ClientReleaseRecords, BodiesAndAnswers) {
    const std::string digest(64, 'f');
    EXPECT_EQ(to_json(ClientUploadRequest{"1.2.3", "morvic.exe", 5000000000, digest, std::nullopt}),
              R"({"version":"1.2.3","filename":"morvic.exe","size":5000000000,"sha256":")" + digest + R"(","notes":null})");
    EXPECT_EQ(to_json(ClientReleaseRequest{"1.2.3", "morvic-ios-1.2.3", 0, "", std::nullopt, "", "https://store/x"}),
              R"({"version":"1.2.3","filename":"morvic-ios-1.2.3","size":0,"sha256":"","notes":null,"object_key":"",)"
              R"("public_url":"https://store/x"})");
    EXPECT_EQ(to_json(ClientReleaseRequest{"1.2.3", "m.exe", 1, digest, "fixes", "k/m.exe", "https://cdn/m.exe"}),
              R"({"version":"1.2.3","filename":"m.exe","size":1,"sha256":")" + digest +
                  R"(","notes":"fixes","object_key":"k/m.exe","public_url":"https://cdn/m.exe"})");

    expect_reads<ClientUploadGrant>({
        {R"({"upload_url":"u","object_key":"k","public_url":"p","expires_in_secs":0})", "(read)"},
        {R"({"upload_url":"u","object_key":"k","public_url":"p","expires_in_secs":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"upload_url":"u","object_key":"k","expires_in_secs":1})", "missing field `public_url`"},
        {R"({"upload_url":"u","upload_url":"u"})", "duplicate field `upload_url`"},
        {R"(["u","k","p"])", "invalid length 3, expected struct ClientUploadGrant with 4 elements"},
        {"null", "invalid type: null, expected struct ClientUploadGrant"},
    });

    const std::string head = R"("platform":"windows","version":"0.4.1","filename":"m.exe","size":3,"sha256":"s")";
    const ClientRelease release = read_ok<ClientRelease>("{" + head + R"(,"url":"https://d","published_at":-1})");
    EXPECT_FALSE(release.notes);
    EXPECT_EQ(release.published_at, -1);
    EXPECT_EQ(read_ok<ClientRelease>("{" + head + R"(,"notes":null,"url":"https://d","published_at":-1})"), release);
    EXPECT_EQ(read_ok<ClientRelease>(R"(["windows","0.4.1","m.exe",3,"s",null,"https://d",-1])"), release);
    expect_reads<ClientRelease>({
        {"{" + head + R"(,"notes":5,"url":"u","published_at":1})", "invalid type: integer `5`, expected a string"},
        {"{" + head + R"(,"url":"u"})", "missing field `published_at`"},
        {R"({"platform":"windows","filename":"m"})", "missing field `version`"},
        {R"({"size":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"size":1e3})", "invalid type: floating point `1000.0`, expected u64"},
        {R"({"published_at":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        {R"(["windows","0.4.1","m.exe",3,"s",null,"https://d"])",
         "invalid length 7, expected struct ClientRelease with 8 elements"},
        {R"(["windows","0.4.1","m.exe",3,"s"])", "invalid length 6, expected struct ClientRelease with 8 elements"},
        {"null", "invalid type: null, expected struct ClientRelease"},
    });

    ClientRelease offered = release;
    for (auto [version, update] : std::initializer_list<std::pair<const char*, bool>>{
             {"0.4.0", false}, {"0.4.1", true}, {" 1.0.0\n", true}, {"0.5", false}, {"0.3.9", false},
             {"0.4.0-rc.1", false}, {"", false}}) {
        offered.version = version;
        EXPECT_EQ(offered.is_update_over(app_version), update) << version;
    }
}
