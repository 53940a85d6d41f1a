/*
 * Checks how a local package is compared with the files a server already holds. One part turns a
 * package into a sorted list of path, hash and size; another sorts two such lists into new,
 * changed, removed and unchanged paths. A third splits an upload into files to send and paths the
 * server can keep. Hashes are taken over decoded bytes, so the tests build their inputs with
 * inline_file, which encodes plain text, and compute the expected hashes from that same text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "base/sha256.h"
#include "base/unicode.h"
#include "cloud/publish/file_changes.h"

namespace {

using protocol::RevisionFile;

// The hash expected for a file whose data does not decode, since it is treated as having no bytes.
const std::string empty_sha256 = base::sha256_hex("");

protocol::PackageFile inline_file(std::string path, std::string_view bytes) {
    return {std::move(path), base::base64_encode(bytes)};
}

}  // namespace

TEST(FileChanges, TheLocalListDescribesFilesByTheirDecodedBytesAndAssetsAsRecorded) {
    // The files are given out of path order, and the asset comes last, so that the sorting of the
    // merged list shows.
    protocol::DraftPackage package;
    package.files = {inline_file("z.rn", "zz"), {"bad.txt", "not base64!"}, inline_file("a.rn", "a")};
    package.assets = {{"assets/m.png", std::string(64, 'b'), 99, "https://x"}};
    // Sizes count decoded bytes: "zz" gives 2, although its base64 text is longer. The asset's
    // hash and size are copied from its record.
    EXPECT_EQ(cloud::publish::local_file_list(package), (std::vector<RevisionFile>{
                                                   {"a.rn", base::sha256_hex("a"), 1},
                                                   {"assets/m.png", std::string(64, 'b'), 99},
                                                   {"bad.txt", empty_sha256, 0},
                                                   {"z.rn", base::sha256_hex("zz"), 2},
                                               }));
}

TEST(FileChanges, DiffByPathAndHashOnly) {
    // resized.rn has equal hashes but sizes 1 and 999, and must still count as unchanged.
    const std::vector<RevisionFile> local{
        {"same.rn", "h1", 10}, {"resized.rn", "h2", 1}, {"edited.rn", "new", 3}, {"added.rn", "h4", 4},
        {"assets/a.png", "h5", 5},
    };
    const std::vector<RevisionFile> server{
        {"gone.rn", "h0", 1},     {"edited.rn", "old", 3}, {"resized.rn", "h2", 999},
        {"same.rn", "h1", 10},    {"assets/a.png", "h5", 5}, {"also-gone.rn", "h9", 1},
    };
    const cloud::publish::FileChanges changes = cloud::publish::diff_file_lists(local, server);
    EXPECT_EQ(changes.new_, (std::vector<std::string>{"added.rn"}));
    EXPECT_EQ(changes.changed, (std::vector<std::string>{"edited.rn"}));
    // Removed paths keep the server list's order, while the other three groups follow the local
    // list; nothing is sorted here.
    EXPECT_EQ(changes.removed, (std::vector<std::string>{"gone.rn", "also-gone.rn"}));
    EXPECT_EQ(changes.unchanged, (std::vector<std::string>{"same.rn", "resized.rn", "assets/a.png"}));
    EXPECT_TRUE(changes.has_changes());

    // A deleted file alone is a change; a hash in upper case is not the same hash.
    const std::vector<RevisionFile> kept{{"same.rn", "h1", 10}};
    const std::vector<RevisionFile> with_deleted{{"same.rn", "h1", 10}, {"old.rn", "h", 1}};
    EXPECT_TRUE(cloud::publish::diff_file_lists(kept, with_deleted).has_changes());
    EXPECT_FALSE(cloud::publish::diff_file_lists(kept, kept).has_changes());
    const std::vector<RevisionFile> upper{{"same.rn", "H1", 10}};
    EXPECT_EQ(cloud::publish::diff_file_lists(kept, upper).changed, (std::vector<std::string>{"same.rn"}));
}

TEST(FileChanges, SplitKeepsFilesTheServerHoldsByPathAndHash) {
    // moved.rn has the same bytes as a.rn but a path the server does not list, so equal content
    // alone must not make it kept.
    const std::vector<protocol::PackageFile> files{
        inline_file("a.rn", "a"), inline_file("b.rn", "b"), inline_file("c.rn", "c"), {"bad.rn", "%%%"},
        inline_file("moved.rn", "a"),
    };
    const std::vector<RevisionFile> server{
        {"a.rn", base::sha256_hex("a"), 1},
        {"b.rn", base::sha256_hex("other"), 1},
        {"c.rn", base::upper_case(base::sha256_hex("c")), 1},  // never matches
        {"bad.rn", empty_sha256, 0},                            // undecodable data hashes as no bytes
        {"gone.rn", base::sha256_hex("g"), 1},
    };
    const cloud::publish::FileSplit split = cloud::publish::split_kept_files(files, server);
    EXPECT_EQ(split.kept, (std::vector<std::string>{"a.rn", "bad.rn"}));
    // Sent in full are b.rn for its different hash, c.rn for the upper-case hash and moved.rn for
    // its unknown path. The server's gone.rn shows up in neither result.
    EXPECT_EQ(split.files, (std::vector<protocol::PackageFile>{files[1], files[2], files[4]}));

    const cloud::publish::FileSplit no_base = cloud::publish::split_kept_files(files, {});
    // With no server files to build on, everything is sent, even the entry that does not decode.
    EXPECT_EQ(no_base.files, files);
    EXPECT_TRUE(no_base.kept.empty());
}

TEST(FileChanges, ModFolderPathWithAndWithoutNamespace) {
    // The namespace becomes a folder of its own with "@" in front; without one the mod sits
    // directly under the mods folder.
    EXPECT_EQ(cloud::publish::mod_folder_path("/m", "studio", "kart"), std::filesystem::path("/m/@studio/kart"));
    EXPECT_EQ(cloud::publish::mod_folder_path("/m", std::nullopt, "kart"), std::filesystem::path("/m/kart"));
}
