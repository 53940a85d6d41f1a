/*
 * Checks how a draft package is validated, how its lock and manifest are read out of its file
 * list, and how its content hash is computed. Most cases start from one small valid draft, change
 * a single thing and compare the exact error text, so rewording a message breaks these tests. File
 * contents travel as base64 inside the draft, while the size limits count decoded bytes. The hash
 * tests spell out the canonical JSON by hand, which makes them the record of what the hash covers
 * and in which order.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/sha256.h"
#include "protocol/dependencies.h"
#include "protocol/package.h"

using namespace protocol;

namespace {

PackageFile package_file(std::string path, std::string_view bytes) { return {std::move(path), base::base64_encode(bytes)}; }

// This draft must itself pass validation, or the table's cases would fail for the wrong reason.
// Its script is 17 bytes long, a number the 16 MiB cases subtract, so changing the text means
// changing them too.
DraftPackage minimal() {
    return {.name = "demo", .version = "0.1.0", .entry = "mod.rn", .files = {package_file("mod.rn", "pub fn init() {}\n")}};
}

// The digest is 64 lowercase hex digits, which satisfies the format check; validation sees only
// the declared size and digest, as no asset bytes are in the draft.
PackageAsset asset(std::string path, uint64_t size = 3) { return {std::move(path), std::string(64, 'a'), size, ""}; }

// Folds success and failure into one string so that a table row needs a single expected value.
// Validation stops at one error, and that is the one compared.
std::string result_of(const DraftPackage& p) {
    auto r = p.validate();
    return r ? "ok" : r.error();
}

}  // namespace

TEST(PackageValidation, EveryLimitInOrder) {
    using Edit = void (*)(DraftPackage&);
    // Edit is a plain function pointer, so the lambdas in the table must stay without captures.
    struct Case { const char* what; Edit edit; const char* result; };
    // Several rows break two rules to show which is checked first. 513 entries is the one file
    // plus 512 assets sharing a path, yet the count is reported, not the duplicate. The largest 16
    // MiB file encodes to 22369624 characters; the row with 22369626 is also badly padded, but
    // gets the size error because length is tested before decoding. Version 64 is the 6 characters
    // of 1.0.0- plus 58 more. Six equal permissions pass, since validation limits their number and
    // not repeats. An asset of size 0 shares the message for exceeding 64 MiB.
    const Case cases[] = {
        {"minimal", [](DraftPackage&) {}, "ok"},
        {"name empty", [](DraftPackage& p) { p.name = ""; }, "invalid project name"},
        {"name 64", [](DraftPackage& p) { p.name = std::string(64, 'n'); }, "ok"},
        {"name 65", [](DraftPackage& p) { p.name = std::string(65, 'n'); }, "invalid project name"},
        {"name device", [](DraftPackage& p) { p.name = "con"; }, "invalid project name"},
        {"name upper", [](DraftPackage& p) { p.name = "Demo"; }, "invalid project name"},
        {"name dot", [](DraftPackage& p) { p.name = "a.b"; }, "invalid project name"},
        {"namespace", [](DraftPackage& p) { p.namespace_ = "My"; }, "invalid namespace"},
        {"version", [](DraftPackage& p) { p.version = "1.0"; }, "use a semantic version such as 0.1.0"},
        {"version 65", [](DraftPackage& p) { p.version = "1.0.0-" + std::string(59, 'a'); },
         "use a semantic version such as 0.1.0"},
        {"version 64", [](DraftPackage& p) { p.version = "1.0.0-" + std::string(58, 'a'); }, "ok"},
        {"client empty", [](DraftPackage& p) { p.client_version = ""; }, "invalid client version requirement: "},
        {"client bad", [](DraftPackage& p) { p.client_version = ">>1"; }, "invalid client version requirement: >>1"},
        {"client 129", [](DraftPackage& p) { p.client_version = std::string(128, ' ') + "1"; },
         "invalid client version requirement: " "                                                                "
         "                                                                1"},
        {"seven permissions", [](DraftPackage& p) { p.permissions.assign(7, Scope::RoomsRead); }, "invalid package manifest"},
        {"six permissions", [](DraftPackage& p) { p.permissions.assign(6, Scope::RoomsRead); }, "ok"},
        {"no files", [](DraftPackage& p) { p.files.clear(); }, "invalid package manifest"},
        {"entry lua", [](DraftPackage& p) { p.entry = "main.lua"; }, "invalid package manifest"},
        {"entry .rn", [](DraftPackage& p) { p.entry = ".rn"; }, "invalid package manifest"},
        {"513 entries", [](DraftPackage& p) { p.assets.assign(512, asset("assets/x.png")); }, "invalid package manifest"},
        {"duplicate file", [](DraftPackage& p) { p.files.push_back(package_file("mod.rn", "x")); },
         "unsafe or duplicate package path: mod.rn"},
        {"unsafe file", [](DraftPackage& p) { p.files.push_back(package_file("a//b.rn", "x")); },
         "unsafe or duplicate package path: a//b.rn"},
        {"base64 too long", [](DraftPackage& p) { p.files.push_back({"big.bin", std::string(22369626, 'A')}); },
         "package exceeds 16 MiB"},
        {"bad base64", [](DraftPackage& p) { p.files.push_back({"x.txt", "QUJD "}); }, "invalid file encoding"},
        {"bad padding", [](DraftPackage& p) { p.files.push_back({"x.txt", "QQ"}); }, "invalid file encoding"},
        {"16 MiB total", [](DraftPackage& p) { p.files.push_back(package_file("big.bin", std::string(16777216 - 17, 'x'))); }, "ok"},
        {"16 MiB + 1", [](DraftPackage& p) { p.files.push_back(package_file("big.bin", std::string(16777216 - 16, 'x'))); },
         "package exceeds 16 MiB"},
        {"entry 512 KiB", [](DraftPackage& p) { p.files = {package_file("mod.rn", std::string(524288, 'x'))}; }, "ok"},
        {"entry 512 KiB + 1", [](DraftPackage& p) { p.files = {package_file("mod.rn", std::string(524289, 'x'))}; },
         "entry script must contain UTF-8 Rune source, at most 512 KiB"},
        {"entry empty", [](DraftPackage& p) { p.files = {package_file("mod.rn", "")}; },
         "entry script must contain UTF-8 Rune source, at most 512 KiB"},
        {"entry not utf8", [](DraftPackage& p) { p.files = {package_file("mod.rn", "\xff")}; },
         "entry script must contain UTF-8 Rune source, at most 512 KiB"},
        {"asset is file", [](DraftPackage& p) { p.files.push_back(package_file("assets/a.png", "x")); p.assets = {asset("assets/a.png")}; },
         "unsafe, duplicate, or invalid asset path: assets/a.png"},
        {"asset script", [](DraftPackage& p) { p.assets = {asset("assets/x.rn")}; },
         "unsafe, duplicate, or invalid asset path: assets/x.rn"},
        {"asset outside", [](DraftPackage& p) { p.assets = {asset("sprites/x.png")}; },
         "unsafe, duplicate, or invalid asset path: sprites/x.png"},
        {"asset upper hex", [](DraftPackage& p) { p.assets = {asset("assets/a.png")}; p.assets[0].sha256 = std::string(64, 'A'); },
         "invalid sha256 for asset assets/a.png"},
        {"asset short hex", [](DraftPackage& p) { p.assets = {asset("assets/a.png")}; p.assets[0].sha256.pop_back(); },
         "invalid sha256 for asset assets/a.png"},
        {"asset size 0", [](DraftPackage& p) { p.assets = {asset("assets/a.png", 0)}; }, "asset assets/a.png exceeds 64 MiB limit"},
        {"asset 64 MiB + 1", [](DraftPackage& p) { p.assets = {asset("assets/a.png", 67108865)}; },
         "asset assets/a.png exceeds 64 MiB limit"},
        {"four 64 MiB assets",
         [](DraftPackage& p) { for (char c : {'a', 'b', 'c', 'd'}) p.assets.push_back(asset(std::string("assets/") + c, 67108864)); },
         "ok"},
        {"and one byte more",
         [](DraftPackage& p) {
             // Four times 67108864 is 268435456, exactly 256 MiB, and each asset sits at its own
             // limit without passing it. Only the total can therefore fail once the next line adds
             // a byte.
             for (char c : {'a', 'b', 'c', 'd'}) p.assets.push_back(asset(std::string("assets/") + c, 67108864));
             p.assets.push_back(asset("assets/e", 1));
         },
         "package assets exceed 256 MiB"},
        {"collision", [](DraftPackage& p) { p.files.push_back(package_file("mods/a.rn", "x")); p.files.push_back(package_file("mods", "x")); },
         "file/directory path collision"},
        {"no collision", [](DraftPackage& p) { p.files.push_back(package_file("a.rn", "x")); p.files.push_back(package_file("a/b.rn", "x")); }, "ok"},
        {"entry missing", [](DraftPackage& p) { p.entry = "main.rn"; }, "entry script is missing from package"},
    };
    for (const auto& c : cases) {
        // A new draft per row keeps one edit from leaking into the next.
        DraftPackage p = minimal();
        c.edit(p);
        EXPECT_EQ(result_of(p), c.result) << c.what;
    }
}

TEST(PackageFiles, LockAndManifestReaders) {
    DraftPackage p = minimal();
    // A missing file is not an error: both readers return a default value, which is why a draft
    // without dependencies needs neither file.
    EXPECT_EQ(read_package_lock(p), DependencyLock{});
    EXPECT_EQ(read_package_manifest(p), DependencyManifest{});
    // Only the exact path morvic.lock counts. Were the last path segment enough, this junk would
    // be parsed and the read would fail.
    p.files.push_back(package_file("sub/morvic.lock", "junk"));
    EXPECT_EQ(read_package_lock(p), DependencyLock{});

    const std::string lock_start = R"({"version":1,"packages":{},"pad":")";
    // The 2 leaves room for the closing quote and brace, so the text comes to exactly 65536 bytes.
    // The pad key also shows that unknown lock fields are ignored.
    const std::string at_limit = lock_start + std::string(65536 - lock_start.size() - 2, 'x') + "\"}";
    ASSERT_EQ(at_limit.size(), 65536u);
    // From here the lock is the last file, and the following steps replace it through back();
    // adding another file in between would make them overwrite the wrong one.
    p.files.push_back(package_file("morvic.lock", at_limit));
    EXPECT_TRUE(read_package_lock(p));
    // A trailing space is legal JSON, so the extra byte can fail only on size.
    p.files.back() = package_file("morvic.lock", at_limit + " ");
    EXPECT_EQ(read_package_lock(p).error(), "morvic.lock exceeds 64 KiB");
    // The reader passes on the decoder's own message, unlike validate, which reports invalid file
    // encoding for the same data.
    p.files.back() = {"morvic.lock", "QQ"};
    EXPECT_EQ(read_package_lock(p).error(), "Invalid padding");
    // Column 13 is the closing brace, the point at which the parser knows that packages never
    // came.
    p.files.back() = package_file("morvic.lock", R"({"version":1})");
    EXPECT_EQ(read_package_lock(p).error(), "morvic.lock: missing field `packages` at line 1 column 13");
    p.files.push_back(package_file("morvic.json", R"({"name":"x"} x)"));
    EXPECT_EQ(read_package_manifest(p).error(), "morvic.json: trailing characters at line 1 column 14");
    // The lock is still broken at this point, yet validate returns the manifest's error,
    // unchanged.
    EXPECT_EQ(p.validate().error(), "morvic.json: trailing characters at line 1 column 14");
}

TEST(ContentHash, WorkedExample) {
    // Files are out of order and a permission is repeated on purpose, so that the hash has
    // something to normalise.
    DraftPackage p{.name = "demo",
                   .version = "0.1.0",
                   .entry = "mod.rn",
                   .permissions = {Scope::RoomsHost, Scope::RoomsRead, Scope::RoomsHost},
                   .files = {package_file("util.rn", "pub fn two() { 2 }\n"), package_file("mod.rn", "pub fn init() {}\n")},
                   .assets = {{"assets/a.png", base::sha256_hex("abc"), 3, "https://cdn/a.png"}}};
    // Files are sorted by path and permissions are deduplicated, with read ahead of host, which is
    // not alphabetical. The asset's url is left out, and so is the unset namespace.
    const std::string canonical =
        R"({"name":"demo","version":"0.1.0","entry":"mod.rn","permissions":["rooms:read","rooms:host"],)"
        R"("files":[{"path":"mod.rn","data":"cHViIGZuIGluaXQoKSB7fQo="},{"path":"util.rn",)"
        R"("data":"cHViIGZuIHR3bygpIHsgMiB9Cg=="}],"assets":[{"path":"assets/a.png",)"
        R"("sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad","size":3}]})";
    // Checks the hand-written text first, so a typing slip here is not mistaken for a change in
    // the hash.
    ASSERT_EQ(canonical.size(), 331u);
    // The zero byte is appended as a char because a string built from a literal would end at it.
    // It separates the version tag from the JSON.
    const std::string expected = base::sha256_hex(std::string("morvic-package-v2") + '\0' + canonical);
    // The literal digest pins the format: changing the canonical text in both code and test would
    // still fail here.
    EXPECT_EQ(expected, "248d36aae5893abbee6f15a753d040b924a602dcc87f536e11fa5e531d351042");
    EXPECT_EQ(p.content_hash(), expected);

    // None of these edits may alter the hash: client version, dependency format and asset url are
    // not covered, and the order of files and permissions is normalised away.
    DraftPackage same = p;
    same.client_version = ">=9";
    same.dependency_format = 1;
    same.assets[0].url = "";
    std::swap(same.files[0], same.files[1]);
    same.permissions = {Scope::RoomsRead, Scope::RoomsHost};
    EXPECT_EQ(same.content_hash(), expected);

    using Edit = void (*)(DraftPackage&);
    // Each lambda has its own type, so the list names Edit to convert them to one. Every edit
    // touches something the hash covers; the last adds a permission not yet held, as a repeat
    // would change nothing.
    for (Edit edit : std::initializer_list<Edit>{
             [](DraftPackage& q) { q.files[0].data[0] = 'd'; }, [](DraftPackage& q) { q.files[0].path = "utils.rn"; },
             [](DraftPackage& q) { q.name = "demo2"; }, [](DraftPackage& q) { q.version = "0.1.1"; },
             [](DraftPackage& q) { q.entry = "util.rn"; }, [](DraftPackage& q) { q.namespace_ = "my-studio"; },
             [](DraftPackage& q) { q.assets[0].size = 4; }, [](DraftPackage& q) { q.permissions.push_back(Scope::RoomsPlay); }}) {
        DraftPackage changed = p;
        edit(changed);
        EXPECT_NE(changed.content_hash(), expected);
    }

    // Hashing does not validate, so even an empty draft has a hash. The namespace comes first when
    // set, and empty lists are still written.
    DraftPackage empty{.namespace_ = "my-studio"};
    const std::string empty_text = R"({"namespace":"my-studio","name":"","version":"","entry":"","permissions":[],"files":[],"assets":[]})";
    EXPECT_EQ(empty.content_hash(), base::sha256_hex(std::string("morvic-package-v2") + '\0' + empty_text));
    // Paths sort by byte value: B (0x42) comes before a (0x61), and mod.rn before the longer
    // mod.rn.bak. Quotes and control characters are escaped as JSON, the latter with lowercase
    // hex.
    DraftPackage ordered{.files = {{"a.rn", ""}, {"B.rn", ""}, {"mod.rn.bak", ""}, {"mod.rn", ""}, {"q\"\x1b", ""}}};
    const std::string ordered_text =
        R"({"name":"","version":"","entry":"","permissions":[],"files":[{"path":"B.rn","data":""},{"path":"a.rn","data":""},)"
        R"({"path":"mod.rn","data":""},{"path":"mod.rn.bak","data":""},{"path":"q\"\u001b","data":""}],"assets":[]})";
    EXPECT_EQ(ordered.content_hash(), base::sha256_hex(std::string("morvic-package-v2") + '\0' + ordered_text));
}
