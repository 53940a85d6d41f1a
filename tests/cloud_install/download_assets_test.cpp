/*
 * Runs installs against a scripted storage server and checks how assets are fetched, verified,
 * reused and moved into place. A typical case installs a first copy, queues the storage replies
 * for the next one, installs again, then compares the error text and the tree of the mods folder
 * with a snapshot taken before. Replies are handed out in request order, so they must be queued in
 * the order of the assets. One case calls the download step directly, because it needs to choose
 * the staging folder itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cloud/friendly_error.h"
#include "cloud/install/download_assets.h"
#include "cloud/mod_link.h"
#include "release_fixture.h"

namespace fs = std::filesystem;

namespace {

// The failure of installing 1.2.0 when its first asset is answered with `reply`; the mods
// folder must hold what it held before.
std::string first_asset_failure(InstallRig& rig, ScriptedReply reply) {
    // A refused install may leave an empty namespace folder behind, so it is made first; otherwise
    // the two snapshots would differ for that reason alone.
    fs::create_directories(rig.mods / "@studio");
    const std::vector<std::string> before = tree_of(rig.mods);
    // Nothing is installed to copy from, so the next request to storage is the one for
    // assets/a.bin and receives this reply.
    rig.storage.reply_next(std::move(reply));
    const auto installed = rig.install(rig.release("1.2.0", kFirstRelease));
    EXPECT_EQ(tree_of(rig.mods), before);
    // A success gives the word "installed", so a caller comparing messages fails with readable
    // text.
    return installed ? "installed" : installed.error();
}

}  // namespace

TEST(DownloadAssets, ACorruptedAssetFailsAndLeavesTheInstalledCopyAsItWas) {
    InstallRig rig;
    ASSERT_TRUE(rig.install_served("1.0.0", kFirstRelease));
    const std::vector<std::string> before = tree_of(rig.mods);
    // Both assets change in this update, so neither can be copied from the old one. The first
    // reply is right and the second is wrong, which makes the failure come after one asset has
    // already been accepted.
    rig.storage.reply_next({.body = "asset a bytes v2"});
    rig.storage.reply_next({.body = "asset b bytes, but tampered"});
    ReleaseFiles files = kart_files();
    files["assets/a.bin"] = "asset a bytes v2";
    files["assets/b.bin"] = "asset b bytes v2";
    EXPECT_EQ(rig.install(rig.release("1.1.0", kSecondRelease, files), rig.mods / "@studio/kart").error(),
              "Asset assets/b.bin failed SHA-256 verification");
    // The listing holds file contents as well as names, so this also proves that the old bytes are
    // unchanged.
    EXPECT_EQ(tree_of(rig.mods), before);
}

TEST(DownloadAssets, AScriptOnlyUpdateCopiesEveryAssetFromTheOldCopy) {
    InstallRig rig;
    ASSERT_TRUE(rig.install_served("1.0.0", kFirstRelease));
    // One request for each of the two assets; this is the baseline for the count after the update.
    ASSERT_EQ(gets_seen(rig.storage), 2u);
    const auto updated =
        rig.install(rig.release("1.0.1", kSecondRelease, kart_files("fn main() { 1 }")), rig.mods / "@studio/kart");
    ASSERT_TRUE(updated) << updated.error();
    // The asset hashes are the same in both releases, so the count stays at two: the files came
    // from the installed copy.
    EXPECT_EQ(gets_seen(rig.storage), 2u);
    EXPECT_EQ(base::read_file(*updated).value(), "fn main() { 1 }");
    EXPECT_EQ(base::read_file(rig.mods / "@studio/kart/assets/b.bin").value(), "asset b bytes");
    // The link must name the new revision even though only the script changed.
    EXPECT_EQ(cloud::read_mod_link(rig.mods / "@studio/kart")->revision, kSecondRelease);
}

TEST(DownloadAssets, AnUpdateKeepsAUsersOwnFilesInTheTrash) {
    InstallRig rig;
    ASSERT_TRUE(rig.install_served("1.0.0", kFirstRelease));
    // This file belongs to no release, so the update has to treat it as the user's work.
    rig.root.write("mods/@studio/kart/notes/my level.txt", "mine");
    // A file in the dependency cache is not the user's work, and it must not turn up in the trash.
    rig.root.write("mods/@studio/kart/.morvic-deps/" + std::string(64, 'c') + ".json", "{}");
    ASSERT_TRUE(rig.install(rig.release("1.0.1", kSecondRelease, kart_files("fn main() { 1 }")), rig.mods / "@studio/kart"));
    EXPECT_FALSE(fs::exists(rig.mods / "@studio/kart/notes"));
    std::vector<std::string> trashed;
    for (const auto& entry : fs::recursive_directory_iterator(rig.mods / ".trash"))
        if (entry.is_regular_file())
            trashed.push_back(entry.path().lexically_relative(rig.mods / ".trash").generic_string() + " = " +
                              base::read_file(entry.path()).value());
    // Exactly one file is kept: the old script, the assets, the link and the cache file are
    // replaced without going to the trash.
    ASSERT_EQ(trashed.size(), 1u);
    // ".trash/<seconds>/<path in the mods folder>", as the editor's deletions are kept.
    const std::string kept = trashed[0].substr(trashed[0].find('/') + 1);
    // Cutting at the first slash removes the folder named after the time, which differs from run
    // to run.
    EXPECT_EQ(kept, "@studio/kart/notes/my level.txt = mine");
    // No backup folder is left beside it.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(rig.mods)) top.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order.
    std::ranges::sort(top);
    EXPECT_EQ(top, (std::vector<std::string>{".trash", "@studio"}));
}

TEST(DownloadAssets, AnUpdateOverAFileKeepsTheFileInTheTrash) {
    InstallRig rig;
    rig.root.write("mods/@studio/kart", "not a folder");
    // A plain file offers no assets to copy, so both must be served.
    serve_assets(rig.storage, kart_files());
    ASSERT_TRUE(rig.install(rig.release("1.0.0", kFirstRelease), rig.mods / "@studio/kart"));
    EXPECT_TRUE(fs::is_directory(rig.mods / "@studio/kart"));
    std::vector<std::string> trashed;
    for (const auto& entry : fs::recursive_directory_iterator(rig.mods / ".trash"))
        if (entry.is_regular_file()) trashed.push_back(base::read_file(entry.path()).value());
    EXPECT_EQ(trashed, std::vector<std::string>{"not a folder"});
}

TEST(DownloadAssets, AFailedMoveIntoPlacePutsTheOldCopyBack) {
    // A staging folder on another file system cannot be renamed into the mods folder: the
    // second rename fails after the first has moved the old copy aside.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
    InstallRig rig;
    ASSERT_TRUE(rig.install_served("1.0.0", kFirstRelease));
    const std::vector<std::string> before = tree_of(rig.mods);
    char pattern[] = "/dev/shm/morvic-staging-XXXXXX";
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // array and is turned into a path only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path staging = pattern;
    struct stat shm {}, mods {};
    ASSERT_EQ(stat(staging.c_str(), &shm), 0);
    ASSERT_EQ(stat(rig.mods.c_str(), &mods), 0);
    // On one file system the rename would succeed and the rollback would never run. The folder is
    // removed first because GTEST_SKIP returns from the test.
    if (shm.st_dev == mods.st_dev) {
        fs::remove_all(staging);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    // Only the script differs, so the assets can come from the old copy and no storage reply is
    // queued.
    const protocol::DownloadPackage update = rig.release("1.0.1", kSecondRelease, kart_files("fn main() { 1 }"));
    const std::vector<cloud::DependencyArtifact> none;
    const fs::path target = rig.mods / "@studio/kart";
    // The target and the install folder are the same path, which makes this a replacement in
    // place: the old copy has to step aside before the new one can take its name.
    const auto moved = cloud::install::download_assets({.download = update,
                                                        .staging = staging,
                                                        .target = target,
                                                        .artifacts = none,
                                                        .server = rig.server,
                                                        .mods = rig.mods,
                                                        .install_folder = target});
    fs::remove_all(staging);
    // This is the Linux text for EXDEV, the error rename gives across file systems.
    EXPECT_EQ(moved.error(), "Invalid cross-device link");
    EXPECT_EQ(tree_of(rig.mods), before);
}

TEST(DownloadAssets, StorageFailuresNameTheAssetAndBecomeFriendlyTexts) {
    InstallRig rig;
    const std::string missing = first_asset_failure(rig, {.status = 404, .body = "<Error><Code>NoSuchKey</Code></Error>"});
    EXPECT_EQ(missing, "downloading asset assets/a.bin: HTTP 404 <Error><Code>NoSuchKey</Code></Error>");
    // The friendly text is worked out from the raw message alone, so changing the wording of that
    // message can change what the user sees.
    EXPECT_EQ(cloud::friendly_network_error(missing), "Download failed: asset file was not found on the server (HTTP 404).");
    const std::string busy = first_asset_failure(rig, {.status = 503, .body = "slow down"});
    EXPECT_EQ(busy, "downloading asset assets/a.bin: HTTP 503 slow down");
    EXPECT_EQ(cloud::friendly_network_error(busy),
              "Download failed: storage server is temporarily unavailable. Please try again later.");
    // Only the start of a long error body is quoted, and nothing of one that is not text.
    EXPECT_EQ(first_asset_failure(rig, {.status = 500, .body = std::string(2000, 'x')}),
              "downloading asset assets/a.bin: HTTP 500 " + std::string(512, 'x'));
    // The byte 0xff never occurs in UTF-8, so the body is left out and the message ends after the
    // status.
    EXPECT_EQ(first_asset_failure(rig, {.status = 500, .body = "\xff\xfe binary"}), "downloading asset assets/a.bin: HTTP 500 ");
}

TEST(DownloadAssets, BadAddressesAndBrokenBodiesFailVerificationOrReading) {
    InstallRig rig;
    // The right bytes come first here, so the hash must cover the whole body and not just the
    // expected length.
    EXPECT_EQ(first_asset_failure(rig, {.body = "asset a bytes and then some"}), "Asset assets/a.bin failed SHA-256 verification");
    EXPECT_EQ(first_asset_failure(rig, {.body = "asset a"}), "Asset assets/a.bin failed SHA-256 verification");
    // A body that never ends is cut one byte past 64 MiB.
    EXPECT_EQ(first_asset_failure(rig, {.body = std::string(1 << 20, 'z'), .endless = true}),
              "Asset assets/a.bin failed SHA-256 verification");
    // Five of the 13 bytes arrive before the connection breaks. That is reported as a reading
    // failure, not as a bad hash; only the prefix is compared, as the rest describes the network
    // error.
    const std::string cut = first_asset_failure(rig, {.body = "asset a bytes", .stall_after = 5, .break_at_stall = true});
    EXPECT_TRUE(cut.starts_with("reading asset assets/a.bin: ")) << cut;

    for (const auto& [url, message] : std::vector<std::pair<std::string, std::string>>{
             {"ftp://storage.example/a.bin", "downloading asset assets/a.bin: unsupported address"},
             {"file:///etc/passwd", "downloading asset assets/a.bin: unsupported address"},
             {"", "Missing download URL for asset assets/a.bin"}}) {
        // Built anew for each address, since the install below takes the package by move.
        protocol::DownloadPackage download = rig.release("1.2.0", kFirstRelease);
        download.package.assets[0].url = url;  // the address is not part of the content hash
        EXPECT_EQ(rig.install(std::move(download)).error(), message);
    }
    std::string gone;
    {
        // The server stops at the end of this block, leaving a well-formed address where nothing
        // answers.
        ApiServer closed;
        gone = closed.url();
    }
    protocol::DownloadPackage download = rig.release("1.2.0", kFirstRelease);
    download.package.assets[0].url = gone + "/a.bin";
    const auto unreachable = rig.install(std::move(download));
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().starts_with("downloading asset assets/a.bin: ")) << unreachable.error();
    EXPECT_EQ(cloud::friendly_network_error(unreachable.error()),
              "Download failed: could not download game assets. Check your connection and try again.");
    // After all these failures only the empty namespace folder remains, with no staging folder or
    // partial asset.
    EXPECT_EQ(tree_of(rig.mods), std::vector<std::string>{"@studio/"});
}

TEST(DownloadAssets, ARedirectIsNotFollowed) {
    InstallRig rig;
    ApiServer elsewhere;
    // The other server holds the correct bytes, so following the redirect would make the install
    // succeed.
    elsewhere.reply({.body = "asset a bytes"});
    const std::string answer = first_asset_failure(rig, {.status = 302, .headers = {{"Location", elsewhere.url() + "/a.bin"}}});
    // The 302 is not reported as an HTTP failure: its own body is taken as the asset and fails the
    // hash.
    EXPECT_EQ(answer, "Asset assets/a.bin failed SHA-256 verification");
    EXPECT_TRUE(elsewhere.requests().empty());
}
