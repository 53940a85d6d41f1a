/*
 * Builds upload packages from mods written to a temporary folder and checks what goes in: files,
 * assets, entry, permissions, client requirement and namespace. Refusals are compared by their
 * exact text where that text is fixed. The last test goes the other way and asks whether a folder
 * still matches the hash of an installed package, which depends on rebuilding the same package
 * from the folder. Each test writes its own folder, and several change it between builds to show
 * which input decides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "base/base64.h"
#include "cloud/publish/upload_package.h"
#include "temp_folder.h"

namespace {

using protocol::Scope;

// A folder mod of `mods` named as the sync scan names it ("kart" or "@studio/kart").
cloud::publish::LocalMod folder_mod(const TempFolder& mods, const std::string& name) {
    // Only puts paths together, so the folder need not exist. That is how a missing mod is tested.
    return {.name = name, .folder = mods / name, .entry = mods / name / "mod.rn", .is_folder = true};
}

// Name and version are fixed here, so the mod's own name can affect the namespace but not the
// package name.
base::Result<protocol::DraftPackage> build_kart(const cloud::publish::LocalMod& mod, std::vector<Scope> permissions = {}) {
    return cloud::publish::build_upload_package(mod, "kart", "1.0.0", std::move(permissions));
}

// Every path below `folder` with its size, to tell that a build wrote nothing.
std::vector<std::pair<std::string, uintmax_t>> folder_listing(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, uintmax_t>> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        listing.emplace_back(entry.path().string(), entry.is_regular_file() ? entry.file_size() : 0);
    // Directory iteration has no fixed order, so two listings compare equal only once sorted.
    std::sort(listing.begin(), listing.end());
    return listing;
}

// Gives "built" on success, so an unexpected success shows up as a text mismatch and the error is
// read only when there is one.
std::string build_error(const cloud::publish::LocalMod& mod) {
    const auto package = build_kart(mod);
    return package ? "built" : package.error();
}

// A lock with a single package. Its hash is 64 hex digits, the length of a SHA-256.
const std::string friend_lock = R"({"version":1,"packages":{"@friend/cars":{"version":"1.0.0","project":"p1",)"
                                R"("release":"r1","hash":")" + std::string(64, 'a') + R"("}}})";

}  // namespace

TEST(UploadPackage, RefusesUnsavedEditsThenALinkedFolder) {
    TempFolder mods;
    mods.write("real/mod.rn", "fn main() {}");
    // The link leads to a folder with a proper mod.rn, so the link itself is the reason for the
    // refusal.
    std::filesystem::create_directory_symlink(mods / "real", mods / "kart");
    cloud::publish::LocalMod mod = folder_mod(mods, "kart");
    // The mod is now both linked and unsaved. Getting the message about edits shows which check
    // comes first.
    mod.has_unsaved_edits = true;
    EXPECT_EQ(build_error(mod), "Save edited files before uploading a draft");
    mod.has_unsaved_edits = false;
    EXPECT_EQ(build_error(mod), "Cannot upload a symlinked mod folder");
    EXPECT_EQ(build_error(folder_mod(mods, "gone")), "No such file or directory");
}

TEST(UploadPackage, ALoneScriptIsModRnWhateverItsName) {
    TempFolder mods;
    mods.write("racer.rn", "fn main() {}");
    // The ignore list names the script under its own name and under its packed name, and the
    // script is still packed. other.rn stays out because a lone script does not take in its
    // neighbours.
    mods.write(".morvicignore", "mod.rn\nracer.rn\n");
    mods.write("other.rn", "x");
    const cloud::publish::LocalMod mod{.name = "racer", .folder = mods.path(), .entry = mods / "racer.rn"};
    // RoomsHost is passed twice and before RoomsRead. The package has each once, with RoomsRead
    // first, so the result does not follow the caller's order.
    const auto package = build_kart(mod, {Scope::RoomsHost, Scope::RoomsRead, Scope::RoomsHost});
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(package->files, (std::vector<protocol::PackageFile>{{"mod.rn", base::base64_encode("fn main() {}")}}));
    EXPECT_TRUE(package->assets.empty());
    EXPECT_EQ(package->entry, "mod.rn");
    EXPECT_EQ(package->permissions, (std::vector<Scope>{Scope::RoomsRead, Scope::RoomsHost}));
    EXPECT_EQ(package->client_version, ">=0.4.0");
    EXPECT_EQ(package->namespace_, std::nullopt);
    EXPECT_EQ(package->dependency_format, std::nullopt);
}

TEST(UploadPackage, TheNamespaceComesFromTheModName) {
    TempFolder mods;
    mods.write("kart.rn", "fn main() {}");
    // A name gives a namespace only in the form "@namespace/name". "@studio" lacks the second part
    // and "studio/kart" lacks the @, so both give none.
    cloud::publish::LocalMod mod{.name = "@studio", .folder = mods.path(), .entry = mods / "kart.rn"};
    EXPECT_EQ(build_kart(mod)->namespace_, std::nullopt);
    mod.name = "@studio/kart";
    EXPECT_EQ(build_kart(mod)->namespace_, "studio");
    mod.name = "studio/kart";
    EXPECT_EQ(build_kart(mod)->namespace_, std::nullopt);
}

TEST(UploadPackage, AFolderModMergesItsExperienceAndSortsItsFiles) {
    TempFolder mods;
    // Written out of order, so that the sorted result below cannot come from the order of
    // creation.
    for (const char* path : {"zeta.rn", "mod.rn", "lib/b.rn", "a.rn", "lib/a/x.rn", "m.txt"}) mods.write(std::string("@studio/kart/") + path, "x");
    mods.write("@studio/kart/assets/b.png", "png");
    mods.write("@studio/kart/assets/a.ogg", "ogg");
    // RoomsPlay comes only from here, while RoomsHost is also passed by the caller and must appear
    // once after merging.
    mods.write("@studio/kart/morvic.md", "---\npermissions: rooms:play, rooms:host\nclient_version: >=0.3.0\n---\n");
    const auto before = folder_listing(mods.path());
    const auto package = build_kart(folder_mod(mods, "@studio/kart"), {Scope::RoomsHost});
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(folder_listing(mods.path()), before);
    std::vector<std::string> paths;
    for (const auto& file : package->files) paths.push_back(file.path);
    // Whole paths are compared byte by byte: "m.txt" precedes "mod.rn" because '.' sorts below
    // 'o', and "lib/a/x.rn" precedes "lib/b.rn". morvic.md is packed as an ordinary file.
    EXPECT_EQ(paths, (std::vector<std::string>{"a.rn", "lib/a/x.rn", "lib/b.rn", "m.txt", "mod.rn", "morvic.md", "zeta.rn"}));
    // Files under assets/ go to their own list and are missing from the paths above. They are
    // sorted too, as b.png was written first.
    ASSERT_EQ(package->assets.size(), 2u);
    EXPECT_EQ(package->assets[0].path, "assets/a.ogg");
    EXPECT_EQ(package->assets[1].path, "assets/b.png");
    EXPECT_EQ(package->permissions, (std::vector<Scope>{Scope::RoomsPlay, Scope::RoomsHost}));
    EXPECT_EQ(package->client_version, ">=0.3.0");
    EXPECT_EQ(package->namespace_, "studio");
    EXPECT_EQ(package->name, "kart");
    EXPECT_EQ(package->version, "1.0.0");
}

TEST(UploadPackage, ClientRequirementFromManifestThenExperienceThenThisApp) {
    TempFolder mods;
    mods.write("kart/mod.rn", "fn main() {}");
    const cloud::publish::LocalMod mod = folder_mod(mods, "kart");
    EXPECT_EQ(build_kart(mod)->client_version, ">=0.4.0");
    // The key here is client, while another test uses client_version. Both are read from
    // morvic.md.
    mods.write("kart/morvic.md", "---\nclient: >=0.3.0\n---\n");
    EXPECT_EQ(build_kart(mod)->client_version, ">=0.3.0");
    // The manifest wins although it asks for the lower version, so the source decides and not the
    // higher number.
    mods.write("kart/morvic.json", R"({"client_version":">=0.2.0"})");
    EXPECT_EQ(build_kart(mod)->client_version, ">=0.2.0");
    // A manifest without the field does not block the search, and the value from morvic.md counts
    // again.
    mods.write("kart/morvic.json", "{}");
    EXPECT_EQ(build_kart(mod)->client_version, ">=0.3.0");
    // A manifest that cannot be read gives no requirement; the package's own check then
    // refuses it with the manifest's message.
    mods.write("kart/morvic.json", "{broken");
    EXPECT_TRUE(build_error(mod).starts_with("morvic.json: ")) << build_error(mod);
}

TEST(UploadPackage, ImportedLibrariesMustBeDeclaredAndLocked) {
    TempFolder mods;
    // The nested modules friend and cars are taken as the library @friend/cars. The steps below
    // then supply what is missing: with no manifest the message is general, with an empty one it
    // names the library, and with a declaration and a lock the build succeeds.
    mods.write("kart/mod.rn", "mod friend { mod cars; }\nfn main() {}");
    const cloud::publish::LocalMod mod = folder_mod(mods, "kart");
    EXPECT_EQ(build_error(mod),
              "Declare external libraries and version requirements in morvic.json, then resolve dependencies before "
              "publishing");
    mods.write("kart/morvic.json", "{}");
    EXPECT_EQ(build_error(mod), "declare and resolve @friend/cars in morvic.json before publishing");
    mods.write("kart/morvic.json", R"({"dependencies":{"@friend/cars":"^1.0.0"}})");
    mods.write("kart/morvic.lock", friend_lock);
    const auto package = build_kart(mod);
    ASSERT_TRUE(package) << package.error();
    // Set because the package has dependencies. The lone script without any leaves this field
    // empty.
    EXPECT_EQ(package->dependency_format, 1u);
}

TEST(UploadPackage, TheEntryMustLieInTheFolderUnderAUtf8Path) {
    TempFolder mods;
    mods.write("kart/mod.rn", "fn main() {}");
    mods.write("elsewhere.rn", "fn main() {}");
    cloud::publish::LocalMod mod = folder_mod(mods, "kart");
    mod.entry = mods / "elsewhere.rn";
    EXPECT_EQ(build_error(mod), "prefix not found");
    // The byte 0xff never occurs in UTF-8. No such file is written, yet the error concerns the
    // path, so the path is checked before the file is read.
    mod.entry = mods / "kart" / "\xff.rn";
    EXPECT_EQ(build_error(mod), "Invalid entry path");
    // 600 KiB of plain ASCII is valid UTF-8, so only the 512 KiB limit can refuse it.
    mods.write("kart/big.rn", std::string(600 * 1024, 'x'));
    mod.entry = mods / "kart/big.rn";
    EXPECT_EQ(build_error(mod), "entry script must contain UTF-8 Rune source, at most 512 KiB");
}

TEST(LocalPackageHash, MatchesEachOfTheFourHashesAndNothingElse) {
    TempFolder mods;
    mods.write("@ns/kart/mod.rn", "fn main() {}");
    mods.write("@ns/kart/assets/a.png", "png");
    const std::filesystem::path folder = mods / "@ns/kart";
    // Name, version and permissions equal those of the build below. They are part of what is
    // compared, so a difference here would spoil the matches.
    protocol::Installed link{.entry = "mod.rn", .name = "kart", .version = "1.2.0", .permissions = {Scope::RoomsPlay}};
    auto built = cloud::publish::build_upload_package(folder_mod(mods, "@ns/kart"), "kart", "1.2.0", {Scope::RoomsPlay});
    ASSERT_TRUE(built) << built.error();

    // The four variants are the full package, one without the client requirement, one without the
    // namespace, and one without either. A hash of any of them counts as a match for the unchanged
    // folder.
    std::vector<protocol::DraftPackage> variants(4, *built);
    variants[1].client_version.reset();
    variants[2].namespace_.reset();
    variants[3].client_version.reset();
    variants[3].namespace_.reset();
    for (const protocol::DraftPackage& variant : variants) {
        link.hash = variant.content_hash().value();
        EXPECT_TRUE(cloud::publish::local_package_hash(folder, "ns", link));
    }
    // The hash is that of the full package with namespace "ns". Under "other" neither the form
    // with a namespace nor the form without one gives it.
    link.hash = built->content_hash().value();
    EXPECT_FALSE(cloud::publish::local_package_hash(folder, "other", link));

    // One added newline is enough to break the match, and writing the old text back restores it,
    // so content counts and not the time of writing.
    mods.write("@ns/kart/mod.rn", "fn main() {}\n");
    EXPECT_FALSE(cloud::publish::local_package_hash(folder, "ns", link));
    mods.write("@ns/kart/mod.rn", "fn main() {}");
    EXPECT_TRUE(cloud::publish::local_package_hash(folder, "ns", link));
    // A link inside the folder prevents a match, even though it points to a file that is already
    // part of the package.
    std::filesystem::create_symlink(folder / "mod.rn", folder / "link.rn");
    EXPECT_FALSE(cloud::publish::local_package_hash(folder, "ns", link));
}
