// The pin switch and the report check of a mod folder's link, on a real mods folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cloud/mod_link.h"
#include "cloud/publish/upload_package.h"
#include "cloud_state_fixture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Left without its outer braces, so each test can close it as it is or append keys of its own
// first.
const std::string kLinkRequired = R"("visibility":"public","entry":"mod.rn","hash":"h","project":"p","revision":"r",)"
                                  R"("name":"kart","version":"1.0.0","permissions":[],"server":"https://s")";

class ModLinks : public CloudStateTest {
protected:
    // An unedited copy of zoe's "@studio/kart" 1.0.0, installed from the test server.
    protocol::Installed install_kart(const fs::path& folder) {
        // The script has to be on disk before the package is built below, because the link's hash
        // is computed from the folder's content.
        mods.write(base::path_to_utf8(fs::relative(folder, mods.path()) / "mod.rn"), "fn update() {}");
        protocol::Installed link{.entry = "mod.rn", .project = "p1", .revision = "r1", .name = "kart",
                                 .version = "1.0.0", .server = api.url(), .publisher = "zoe",
                                 .license = protocol::License::PlayOnly};
        // A parent folder starting with '@' is part of the mod's name: @studio/kart gives
        // "@studio/kart", while loose/kart gives just "kart".
        const std::string parent = folder.parent_path().filename().string();
        const cloud::publish::LocalMod mod{parent.starts_with('@') ? parent + "/kart" : "kart", folder, folder / "mod.rn", true};
        // The hash comes from the same package builder that uploads use, so the copy counts as
        // unedited until its content or name changes.
        link.hash = cloud::publish::build_upload_package(mod, "kart", "1.0.0", {}).value().content_hash().value();
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(protocol::write_link_file(folder / protocol::link_file_name, link));
        return link;
    }
    cloud::CloudState signed_in_as(std::string id) {
        cloud::CloudState state = on_server(api.url());
        state.token = "tok";
        // The given text is the account's id, while the username stays "someone". The link's
        // publisher is "zoe", so just the id "zoe" makes the copy the user's own.
        state.account = protocol::Account{std::move(id), "someone"};
        return state;
    }
    // Must stay above kart: members are initialised in the order declared, and kart is built from
    // this path.
    TempFolder mods;
    const fs::path kart = mods / "@studio/kart";
};

TEST_F(ModLinks, APinChangeKeepsTheRecordAndDropsUnknownKeys) {
    mods.write("kart/.morvic-cloud.json", "{" + kLinkRequired + R"(,"future":{"x":[1,2]}})");
    cloud::CloudState state = fresh();
    ASSERT_TRUE(cloud::rewrite_mod_link(state, mods / "kart", true));
    EXPECT_TRUE(state.sync_scan_needed);
    // The whole text is compared, so key order counts too. The rewrite saves what was parsed,
    // which adds the defaults for publisher and license and loses the unknown key.
    EXPECT_EQ(mods.read("kart/.morvic-cloud.json"),
              "{" + kLinkRequired + R"(,"pinned":true,"publisher":"","license":null})")
        << "no client_version appears, the unknown key is gone";
    // Starts from the file the first rewrite left, which shows that its output can be read back
    // and changed again.
    ASSERT_TRUE(cloud::rewrite_mod_link(state, mods / "kart", false));
    EXPECT_FALSE(cloud::read_mod_link(mods / "kart")->pinned);
}

TEST_F(ModLinks, WhatCannotBePinned) {
    cloud::CloudState state = fresh();
    mods.write("plain/mod.rn", "");
    EXPECT_EQ(cloud::rewrite_mod_link(state, mods / "plain", true).error(), "That copy didn't come from the server");
    EXPECT_FALSE(fs::exists(mods / "plain" / protocol::link_file_name));
    // In order: an unknown license, a record without permissions, bytes that are not UTF-8 and
    // five million nested arrays. Each has to end as "no link", the deep nesting included.
    for (const std::string& bad : std::vector<std::string>{"{" + kLinkRequired + R"(,"license":"public_domain"})",
                                  std::string(R"({"visibility":"public","entry":"mod.rn","hash":"h","project":"p",)"
                                              R"("revision":"r","name":"n","version":"1","server":"s"})"),
                                  std::string("\xff\xfe garbage"), std::string(5'000'000, '[')}) {
        mods.write("bad/.morvic-cloud.json", bad);
        EXPECT_FALSE(cloud::read_mod_link(mods / "bad"));
        EXPECT_EQ(cloud::rewrite_mod_link(state, mods / "bad", true).error(), "That copy didn't come from the server");
        // A refused file keeps its exact bytes, so a record that can't be read is not replaced by
        // a guess.
        EXPECT_EQ(mods.read("bad/.morvic-cloud.json"), bad);
    }

    // A symlinked link file is neither read nor written through.
    mods.write("elsewhere.json", "{" + kLinkRequired + "}");
    mods.write("linked/mod.rn", "");
    fs::create_symlink(mods / "elsewhere.json", mods / "linked" / protocol::link_file_name);
    EXPECT_FALSE(cloud::read_mod_link(mods / "linked"));
    EXPECT_EQ(cloud::rewrite_mod_link(state, mods / "linked", true).error(), "That copy didn't come from the server");
    EXPECT_EQ(mods.read("elsewhere.json"), "{" + kLinkRequired + "}");
    EXPECT_TRUE(fs::is_symlink(mods / "linked" / protocol::link_file_name));
    // One state goes through all the refusals above, so none of them asked for a new scan.
    EXPECT_FALSE(state.sync_scan_needed);
}

TEST_F(ModLinks, ACopyWhoseLinkFileIsASymlinkHasNoLink) {
    // A byte-for-byte twin of the installed copy, its link file pointing at the real one's.
    install_kart(kart);
    const fs::path twin = mods / "@studio/twin";
    mods.write("@studio/twin/mod.rn", "fn update() {}");
    fs::create_symlink(kart / protocol::link_file_name, twin / protocol::link_file_name);
    // The real copy is checked first. Script and link content are the same in the twin, so its
    // failures below come from the symlink alone.
    ASSERT_TRUE(cloud::mod_link_matches_server(signed_in_as("a1"), kart));
    EXPECT_FALSE(cloud::read_mod_link(twin));
    EXPECT_FALSE(cloud::find_mod_link(twin / "mod.rn", "a1"));
    EXPECT_FALSE(cloud::mod_link_matches_server(signed_in_as("a1"), twin));
    EXPECT_FALSE(cloud::local_mod_version(mods.path(), "@studio/twin"));
    EXPECT_TRUE(cloud::find_mod_link(kart / "mod.rn", "a1")) << "the real copy keeps its link";
}

TEST_F(ModLinks, AnUneditedCopyOfSomebodyElsesUploadIsReported) {
    install_kart(kart);
    // The target is the project and revision from the link file, p1 and r1, as written by
    // install_kart.
    EXPECT_EQ(cloud::mod_link_matches_server(signed_in_as("a1"), kart), (cloud::ReportTarget{"p1", "r1"}));
    // The server text as typed is normalised before the comparison.
    cloud::CloudState typed = signed_in_as("a1");
    typed.server = api.url() + "/";
    EXPECT_EQ(cloud::mod_link_matches_server(typed, kart), (cloud::ReportTarget{"p1", "r1"}));
    // A token without a known account is enough.
    cloud::CloudState token_only = signed_in_as("a1");
    // Without an account the publisher can't be compared with the user, and the copy is still
    // reported.
    token_only.account.reset();
    EXPECT_TRUE(cloud::mod_link_matches_server(token_only, kart));
}

TEST_F(ModLinks, CopiesThatAreNotReported) {
    install_kart(kart);
    cloud::CloudState elsewhere = signed_in_as("a1");
    elsewhere.server = "https://other.example";
    EXPECT_FALSE(cloud::mod_link_matches_server(elsewhere, kart));
    cloud::CloudState signed_out = on_server(api.url());
    // The server is right and just the sign-in is missing, so this is refused for another reason
    // than the case above.
    EXPECT_FALSE(cloud::mod_link_matches_server(signed_out, kart));
    EXPECT_FALSE(cloud::mod_link_matches_server(signed_in_as("zoe"), kart)) << "the user's own upload";
    cloud::CloudState refused = signed_in_as("a1");
    refused.server = "not a url";
    EXPECT_FALSE(cloud::mod_link_matches_server(refused, kart));
    EXPECT_FALSE(cloud::mod_link_matches_server(signed_in_as("a1"), mods / "missing"));

    // The namespaced package moved out of its "@studio" folder.
    const protocol::Installed link = install_kart(kart);
    mods.write("loose/kart/mod.rn", "fn update() {}");
    // Link and script are the same as in the real copy. The parent folder "loose" has no '@', so
    // the copy no longer goes by the name its hash was made with.
    ASSERT_TRUE(protocol::write_link_file(mods / "loose/kart" / protocol::link_file_name, link));
    EXPECT_FALSE(cloud::mod_link_matches_server(signed_in_as("a1"), mods / "loose/kart"));

    // Edited by one byte.
    mods.write("@studio/kart/mod.rn", "fn update() {}\n");
    EXPECT_FALSE(cloud::mod_link_matches_server(signed_in_as("a1"), kart));
    // With the old bytes back the copy matches again, so the content decides and not the fact that
    // the file was rewritten.
    mods.write("@studio/kart/mod.rn", "fn update() {}");
    EXPECT_TRUE(cloud::mod_link_matches_server(signed_in_as("a1"), kart));
}

}  // namespace
