/*
 * Checks what may go into an upload and how files are hashed. check_package_limits takes one file,
 * tests its path, type and size, and adds it to a PackageContents that carries entries and running
 * byte totals from call to call. check_package_paths walks a folder, skips hidden and excluded
 * entries, refuses symlinks and applies the same limits to what remains. The last tests cover
 * hash_file and its helpers, including that a changed file is never answered with an earlier hash.
 * Large inputs are sparse files, so the size limits can be reached without filling the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/files.h"
#include "base/sha256.h"
#include "cloud/install/file_hash.h"
#include "cloud/publish/package_checks.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t one_mib = 1024 * 1024;
// SHA-256 of the three bytes "abc", written out so that the expected value does not come from the
// code being tested.
const std::string abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A file of `size` zero bytes that takes no room on disk.
void write_sparse(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    // resize_file needs an existing file, so an empty one is created first; growing it then fills
    // it with zeros.
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

// Folds success and failure into one string, so that a table of cases can hold either.
std::string error_of(const base::Status& status) { return status ? "ok" : status.error(); }

std::vector<std::string> paths_of(const auto& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.path);
    // Directory iteration has no fixed order, so paths are sorted before they are compared.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(PackageLimits, EachBoundPassesAndOneByteMoreFails) {
    struct Case {
        std::string path;
        uint64_t size;
        std::string result;
    };
    // Where a file belongs decides its limit: 16 MiB in general, 64 MiB under assets/. An empty
    // asset is refused as well.
    const std::vector<Case> cases{
        {"big.bin", 16 * one_mib, "ok"},
        {"big.bin", 16 * one_mib + 1, "File big.bin exceeds 16 MiB (move large binary assets into assets/)"},
        {"assets/song.ogg", 64 * one_mib, "ok"},
        {"assets/song.ogg", 64 * one_mib + 1, "Asset assets/song.ogg exceeds 64 MiB limit"},
        {"assets/empty.png", 0, "Asset file is empty: assets/empty.png"},
    };
    for (const Case& c : cases) {
        TempFolder mod;
        write_sparse(mod / c.path, c.size);
        // Totals add up inside the contents, so each case starts with fresh ones.
        cloud::publish::PackageContents contents;
        EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / c.path, c.path, contents)), c.result) << c.path << c.size;
        if (c.result != "ok") continue;
        if (c.path.starts_with("assets/")) {
            ASSERT_EQ(contents.assets.size(), 1u);
            EXPECT_EQ(contents.assets[0].size, c.size);
            EXPECT_EQ(contents.asset_bytes, c.size);
            EXPECT_TRUE(contents.assets[0].url.empty());
        } else {
            ASSERT_EQ(contents.files.size(), 1u);
            // Base64 writes 4 characters for every 3 bytes, rounded up: 16,777,216 bytes become
            // 5,592,406 groups, or 22,369,624 characters. The byte total below counts the raw
            // size, not this one.
            EXPECT_EQ(contents.files[0].data.size(), (c.size + 2) / 3 * 4);
            EXPECT_EQ(contents.file_bytes, c.size);
        }
    }
}

TEST(PackageLimits, TotalsFailAtTheFileThatCrossesThem) {
    TempFolder mod;
    // Both files pass the single-file limit, but 9 + 9 = 18 MiB crosses the total of 16. Their
    // equal sizes make the result the same whichever the walk meets first.
    write_sparse(mod / "a.rn", 9 * one_mib);
    write_sparse(mod / "b.rn", 9 * one_mib);
    cloud::publish::PackageContents files;
    EXPECT_EQ(error_of(cloud::publish::check_package_paths(mod.path(), mod.path(), files, {})),
              "Package scripts/files exceed 16 MiB (move large binary assets into assets/)");
    // The file that crosses the total is not added to the list, although its bytes are counted.
    // After a failure the list and the total no longer agree, so such contents should not be used
    // further.
    EXPECT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.file_bytes, 18 * one_mib);  // the failing file is counted too

    cloud::publish::PackageContents assets;
    // Four assets of 60 MiB make 240 MiB and fit in 256; the fifth brings the total to 300.
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "assets/part" + std::to_string(i) + ".bin";
        write_sparse(mod / path, 60 * one_mib);
        EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / path, path, assets)),
                  i < 5 ? "ok" : "Package assets exceed 256 MiB limit");
    }
    EXPECT_EQ(assets.assets.size(), 4u);
}

TEST(PackageLimits, The513thEntryFailsWhateverItsKind) {
    TempFolder mod;
    mod.write("x.rn", "x");
    mod.write("assets/x.png", "x");
    cloud::publish::PackageContents contents;
    // 300 files and 211 assets make 511 entries, so one more fits and the next fails as either
    // kind. The entries can be blank because their number is all that counts here.
    contents.files.resize(300);
    contents.assets.resize(211);
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "x.rn", "x.rn", contents)), "ok");
    // The package path is passed separately from the path on disk, so one file can be offered
    // under a second name.
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "x.rn", "y.rn", contents)), "Package exceeds its file limit");
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "assets/x.png", "assets/x.png", contents)),
              "Package exceeds its file limit");
}

TEST(PackageLimits, OnlyRegularFilesUnderSafePaths) {
    TempFolder mod;
    mod.write("mod.rn", "abc");
    fs::create_directory(mod / "folder");
    fs::create_symlink(mod / "mod.rn", mod / "link.rn");
    // Opening a pipe that nobody writes to would block, so the type has to be checked before the
    // file is read.
    ASSERT_EQ(::mkfifo((mod / "pipe").c_str(), 0600), 0);
    cloud::publish::PackageContents contents;
    const std::string special = "Packages cannot include symlinks or special files";
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "folder", "folder", contents)), special);
    // The link points to a regular file in the same folder and is refused all the same: the type
    // is that of the link, not of its target.
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "link.rn", "link.rn", contents)), special);
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "pipe", "pipe", contents)), special);
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "gone.rn", "gone.rn", contents)), "No such file or directory");
    // The file on disk is fine; it is the path it would have inside the package that is refused.
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "mod.rn", "../mod.rn", contents)),
              "Unsupported package path: ../mod.rn");
    // None of the refusals above may leave an entry behind.
    EXPECT_TRUE(contents.files.empty());
    EXPECT_EQ(error_of(cloud::publish::check_package_limits(mod / "mod.rn", "mod.rn", contents)), "ok");
    EXPECT_EQ(contents.files[0].data, base::base64_encode("abc"));
}

TEST(PackageWalk, SkipsHiddenAndExcludedEntriesAndSortsAssetsOut) {
    TempFolder mod;
    mod.write("mod.rn", "fn main() {}");
    mod.write(".git/config", "x");
    mod.write(".morvicignore", "levels");
    mod.write("sub/.hidden.rn", "x");
    mod.write("sub/deep/util.rn", "x");
    // A script under assets/ still travels with the files, not as an asset.
    mod.write("assets/rules.rn", "x");
    mod.write("assets/art/tex.png", "abc");
    mod.write("levels/one.rn", "x");
    mod.write("levels2.rn", "x");
    // This name would be refused as a package path; the walk passes because its folder is
    // excluded.
    mod.write("drafts/caf\u00e9.rn", "x");
    cloud::publish::PackageContents contents;
    // "levels" leaves out levels/one.rn but not levels2.rn, since an entry matches a whole path or
    // a folder.
    const std::vector<std::string> exclusions{"levels", "drafts"};
    ASSERT_EQ(error_of(cloud::publish::check_package_paths(mod.path(), mod.path(), contents, exclusions)), "ok");
    EXPECT_EQ(paths_of(contents.files),
              (std::vector<std::string>{"assets/rules.rn", "levels2.rn", "mod.rn", "sub/deep/util.rn"}));
    ASSERT_EQ(contents.assets.size(), 1u);
    // Assets are described by hash and size, and the URL is still empty at this stage.
    EXPECT_EQ(contents.assets[0], (protocol::PackageAsset{"assets/art/tex.png", abc_sha256, 3, ""}));
}

TEST(PackageWalk, RefusesLinksAndBadNames) {
    struct Case {
        std::string name;
        std::vector<std::string> exclusions;
        std::string result;
    };
    // The same accented name fails when it is to be packed and passes when excluded, so exclusions
    // are applied before the package path is checked.
    const std::vector<Case> cases{
        {"caf\u00e9.rn", {}, "Unsupported package path: sub/caf\u00e9.rn"},
        {"caf\u00e9.rn", {"sub/caf\u00e9.rn"}, "ok"},
        {"a:b.rn", {}, "Unsupported package path: sub/a:b.rn"},
        {"bad\xff.rn", {"sub/bad\xff.rn"}, "Paths must be UTF-8"},  // reported before exclusions
    };
    for (const Case& c : cases) {
        TempFolder mod;
        mod.write("mod.rn", "x");
        mod.write("sub/" + c.name, "x");
        cloud::publish::PackageContents contents;
        EXPECT_EQ(error_of(cloud::publish::check_package_paths(mod.path(), mod.path(), contents, c.exclusions)), c.result)
            << c.name;
    }

    TempFolder mod;
    mod.write("mod.rn", "x");
    mod.write("sub/inner.rn", "x");
    fs::create_symlink(mod / "mod.rn", mod / "sub/link.rn");  // pointing inside still counts
    cloud::publish::PackageContents contents;
    EXPECT_EQ(error_of(cloud::publish::check_package_paths(mod.path(), mod.path(), contents, {})),
              "Remove symlink before uploading: sub/link.rn");
    // The first link has to go, or it could be reported in place of the directory link added next.
    fs::remove(mod / "sub/link.rn");
    // A link to a folder is reported under its own name and not entered.
    fs::create_directory_symlink(mod / "sub", mod / "loop");
    EXPECT_EQ(error_of(cloud::publish::check_package_paths(mod.path(), mod.path(), contents, {})),
              "Remove symlink before uploading: loop");
    EXPECT_EQ(error_of(cloud::publish::check_package_paths(mod.path(), mod / "absent", contents, {})), "No such file or directory");
    // Package paths are formed relative to the first argument, so walking a folder that lies
    // outside it fails.
    EXPECT_EQ(error_of(cloud::publish::check_package_paths(mod / "sub", mod.path(), contents, {})), "prefix not found");
}

TEST(FileHash, HashesInPiecesAndCounts) {
    TempFolder folder;
    folder.write("abc", "abc");
    const auto hash = cloud::install::hash_file(folder / "abc");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->sha256, abc_sha256);
    EXPECT_EQ(hash->size, 3u);
    // Three pieces hold 196,608 bytes, so the remaining 3,392 also test a last piece that is not
    // full.
    const std::string long_text(200'000, 'q');  // more than three 64 KiB pieces
    folder.write("long", long_text);
    EXPECT_EQ(cloud::install::hash_file(folder / "long")->sha256, base::sha256_hex(long_text));
    EXPECT_EQ(cloud::install::hash_file(folder / "gone").error(), "No such file or directory");
    // 70,000 bytes is more than one piece of 65,536, and the result stops at exactly that count
    // without an error for the longer file.
    EXPECT_EQ(cloud::install::read_file_up_to(folder / "long", 70'000).value(), long_text.substr(0, 70'000));
    // The explicit length is needed because the text starts with a zero byte, which would
    // otherwise end it at once. The expected "00" shows that leading zeros are kept.
    EXPECT_EQ(cloud::install::to_hex(std::string("\x00\xab\xff", 3)), "00abff");
}

TEST(FileHash, AFileHashedBeforeIsHashedAgainAfterAnyWrite) {
    TempFolder folder;
    const fs::path file = folder / "asset.bin";
    folder.write("asset.bin", "first");
    ASSERT_EQ(cloud::install::hash_file(file)->sha256, base::sha256_hex("first"));
    // Hashed a second time with nothing changed, so that any remembered result is in place before
    // the file is altered.
    ASSERT_EQ(cloud::install::hash_file(file)->sha256, base::sha256_hex("first"));
    // The same size, the same inode and the old modification time put back: only the change
    // time tells.
    const fs::file_time_type modified = fs::last_write_time(file);
    // "first" and "other" are both five bytes long, so the size gives nothing away.
    ASSERT_TRUE(base::write_file_direct(file, "other"));
    fs::last_write_time(file, modified);
    EXPECT_EQ(cloud::install::hash_file(file)->sha256, base::sha256_hex("other"));
    // A new file in the old one's place.
    ASSERT_TRUE(base::write_file_atomic(file, "third"));
    // "third" has five bytes too, so here as well the size cannot reveal the change.
    EXPECT_EQ(cloud::install::hash_file(file)->sha256, base::sha256_hex("third"));
}
