/*
 * Runs the asset upload against two local servers, one for the presign call and one for storage.
 * An upload asks for one slot per asset, then takes the assets in package order: a HEAD, and a PUT
 * unless the HEAD answered 200. The first failure ends the upload and becomes its error text.
 * Replies are scripted before the upload runs and are used up in request order, so their order in
 * a test must follow the HEAD and PUT sequence.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "api_server.h"
#include "base/sha256.h"
#include "cloud/api/server_url.h"
#include "cloud/publish/upload_assets.h"
#include "cloud/publish/upload_package.h"
#include "temp_folder.h"

namespace {

// A mod of three assets (in the package's order: a, b, c) built by the package builder, with
// an API server for the presign call and a storage server for HEAD and PUT.
struct UploadRig {
    // Must stay above mod, whose default paths are built from it, since members initialise in
    // declaration order.
    TempFolder mods;
    ApiServer api;
    ApiServer storage;
    cloud::publish::LocalMod mod{.name = "@studio/kart", .folder = mods / "@studio/kart", .entry = mods / "@studio/kart/mod.rn",
                                 .is_folder = true};
    protocol::DraftPackage package;
    cloud::api::CloudClient client;

    UploadRig() {
        mods.write("@studio/kart/mod.rn", "fn main() {}");
        // Each content is 10 bytes long, the size the presign body is later expected to carry.
        for (const char* name : {"a", "b", "c"})
            mods.write(fmt::format("@studio/kart/assets/{}.bin", name), fmt::format("bytes of {}", name));
        package = cloud::publish::build_upload_package(mod, "kart", "1.0.0", {}).value();
        client = cloud::api::normalize_server_url(api.url(), "session-token").value();
    }

    // One slot per asset, its addresses signed in the query.
    std::string slot(const protocol::PackageAsset& asset, std::string_view upload_base = {}) const {
        // Only the upload address can be moved elsewhere. The HEAD address stays on the storage
        // server, so a test can break the PUT alone.
        const std::string base = upload_base.empty() ? storage.url() : std::string(upload_base);
        return fmt::format(R"({{"sha256":"{}","upload_url":"{}/put/{}?X-Signature=secret","head_url":"{}/head/{}?X-Signature=secret"}})",
                           asset.sha256, base, asset.path, storage.url(), asset.path);
    }
    // Scripts one presign reply with slots for the first assets of the package. Fewer slots than
    // assets makes a reply the upload must refuse, and slots must not exceed the asset count
    // because it indexes the list.
    void presign(size_t slots, std::string_view upload_base = {}) {
        std::string body = R"({"assets":[)";
        for (size_t i = 0; i < slots; ++i) body += (i ? "," : "") + slot(package.assets[i], upload_base);
        api.reply_next({.body = body + "]}"});
    }
    // Each call sends its own presign request, so a test that uploads again scripts another
    // presign reply first.
    base::Status upload() { return cloud::publish::upload_assets(client, mod, package); }
};

std::vector<std::string> methods_seen(ApiServer& server) {
    std::vector<std::string> methods;
    for (const SeenRequest& request : server.requests()) methods.push_back(request.method + " " + request.path);
    return methods;
}

}  // namespace

TEST(UploadAssets, OnlyAssetsWhoseHeadIsNot200ArePutWithoutTheSessionToken) {
    UploadRig rig;
    ASSERT_EQ(rig.package.assets.size(), 3u);
    rig.presign(3);
    rig.storage.reply_next({.status = 404});  // a: missing
    rig.storage.reply_next({.status = 200});  // a: put
    rig.storage.reply_next({.status = 200, .body = "stored"});  // b: already stored
    rig.storage.reply_next({.status = 204});  // c: a success that is not 200 still puts
    rig.storage.reply_next({.status = 200});
    ASSERT_TRUE(rig.upload()) << rig.upload().error();

    const auto api = rig.api.requests();
    ASSERT_EQ(api.size(), 1u);
    EXPECT_EQ(api[0].path, "/api/v1/assets/presign");
    // Hashes and sizes go out in package order, without the paths.
    EXPECT_EQ(api[0].body, fmt::format(R"({{"assets":[{{"sha256":"{}","size":10}},{{"sha256":"{}","size":10}},{{"sha256":"{}","size":10}}]}})",
                                       base::sha256_hex("bytes of a"), base::sha256_hex("bytes of b"),
                                       base::sha256_hex("bytes of c")));
    // b has no PUT because its HEAD answered 200, whereas 204 for c was not taken as stored.
    EXPECT_EQ(methods_seen(rig.storage),
              (std::vector<std::string>{"HEAD /head/assets/a.bin", "PUT /put/assets/a.bin", "HEAD /head/assets/b.bin",
                                        "HEAD /head/assets/c.bin", "PUT /put/assets/c.bin"}));
    // Requests 1 and 4 are the two PUTs in the sequence above.
    const auto seen = rig.storage.requests();
    EXPECT_EQ(seen[1].body, "bytes of a");
    EXPECT_EQ(seen[4].body, "bytes of c");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/octet-stream");
    // The client holds a session token for the API server, and storage must not receive it in HEAD
    // or PUT.
    for (const SeenRequest& request : seen) EXPECT_EQ(request.header("Authorization"), std::nullopt) << request.path;
}

// No presign reply is scripted, as an empty asset list succeeds without a request.
TEST(UploadAssets, APackageWithoutAssetsAsksNothing) {
    UploadRig rig;
    rig.package.assets.clear();
    EXPECT_TRUE(rig.upload());
    EXPECT_TRUE(rig.api.requests().empty());
}

TEST(UploadAssets, BadSlotsAndAddressesFailBeforeAnyStorageRequest) {
    UploadRig rig;
    rig.presign(2);
    EXPECT_EQ(rig.upload().error(), "The server offered 2 upload slots for 3 assets");
    // The slot count is right this time, so the address itself is refused. Its HEAD address is
    // usable, yet no HEAD goes out, which shows that the upload address is checked first.
    rig.presign(3, "ftp://storage.example");
    EXPECT_EQ(rig.upload().error(), "uploading asset assets/a.bin to R2: unsupported address");
    // The error field of the server's JSON becomes the whole message, with no asset named.
    rig.api.reply_next({.status = 500, .body = R"({"error":"presign is down"})"});
    EXPECT_EQ(rig.upload().error(), "presign is down");
    EXPECT_TRUE(rig.storage.requests().empty());
}

TEST(UploadAssets, ARefusedPutNamesTheAddressWithoutItsSignature) {
    UploadRig rig;
    rig.presign(3);
    rig.storage.reply_next({.status = 404});
    rig.storage.reply_next({.status = 403, .body = "<Error><Code>AccessDenied</Code></Error>"});
    const base::Status uploaded = rig.upload();
    // The query with the signature is cut from the address, and the storage server's XML answer is
    // left out too.
    EXPECT_EQ(uploaded.error(), fmt::format("uploading asset assets/a.bin to R2: {}/put/assets/a.bin: status code 403",
                                            rig.storage.url()));
    EXPECT_EQ(rig.storage.requests().size(), 2u);  // nothing after the refusal
}

TEST(UploadAssets, AFileChangedOrGoneSinceTheBuildIsNotPut) {
    UploadRig rig;
    // The package still holds the hash of the old bytes. With the size still 10, only the content
    // can give the change away.
    rig.mods.write("@studio/kart/assets/a.bin", "bytes of A");  // same size, other bytes
    rig.presign(3);
    rig.storage.reply({.status = 404});
    EXPECT_EQ(rig.upload().error(), "uploading asset assets/a.bin to R2: the file changed since the package was built");
    // A different size ends in the same message as different bytes.
    rig.mods.write("@studio/kart/assets/a.bin", "bytes of a and more");
    rig.presign(3);
    EXPECT_EQ(rig.upload().error(), "uploading asset assets/a.bin to R2: the file changed since the package was built");
    // A missing file is reported as a read error with the system's text, not as a change.
    std::filesystem::remove(rig.mods / "@studio/kart/assets/a.bin");
    rig.presign(3);
    EXPECT_EQ(rig.upload().error(), "reading assets/a.bin: No such file or directory");
    for (const SeenRequest& request : rig.storage.requests()) EXPECT_EQ(request.method, "HEAD");
}

TEST(UploadAssets, AStorageServerThatIsGoneFailsThePut) {
    UploadRig rig;
    std::string gone;
    {
        // The server is destroyed at the end of this block, which leaves an address where it no
        // longer answers.
        ApiServer closed;
        gone = closed.url();
    }
    rig.presign(3, gone);
    rig.storage.reply({.status = 404});
    const base::Status uploaded = rig.upload();
    ASSERT_FALSE(uploaded);
    // Only the start is compared, since the rest is the transport's own wording. That wording must
    // not carry the signature either.
    EXPECT_TRUE(uploaded.error().starts_with("uploading asset assets/a.bin to R2: ")) << uploaded.error();
    EXPECT_EQ(uploaded.error().find("secret"), std::string::npos) << uploaded.error();
}
