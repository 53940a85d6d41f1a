// The update finder over the lists of the last refresh: which release it queues for an
// installed copy, and the three texts with which it queues nothing.
#include <gtest/gtest.h>

#include "cloud/update_finder.h"
#include "cloud_state_fixture.h"
#include "temp_folder.h"

namespace {

// Each release carries the package "@studio/kart", even those of other projects, so the tests can
// tell releases apart only by project and revision.
protocol::ModRelease finder_release(const std::string& project, const std::string& id, const std::string& version,
                                    std::optional<std::string> requirement = std::nullopt) {
    protocol::ModRelease release;
    release.project_id = project;
    release.attribution = {id, "@studio/kart", version, std::string(64, 'a')};
    release.client_version = std::move(requirement);
    return release;
}

class UpdateFinder : public CloudStateTest {
protected:
    // The members below are initialised before this body runs, so the copy's folder already exists
    // when the link is written. `EXPECT_TRUE` is used because gtest's `ASSERT_` macros can't be
    // used in a constructor.
    UpdateFinder() {
        protocol::Installed link;
        link.project = "p-kart";
        link.revision = "r-installed";
        link.name = "kart";
        link.version = "1.0.0";
        EXPECT_TRUE(protocol::write_link_file(copy / protocol::link_file_name, link));
    }
    TempFolder root;
    // The initialiser reads `root`, so `root` has to stay declared before it.
    std::filesystem::path copy = [this] {
        std::filesystem::create_directories(root / "mods/@studio/kart");
        return root / "mods/@studio/kart";
    }();
    cloud::CloudState state = fresh();

    // The queue as "project release", oldest first.
    std::vector<std::string> queued() const {
        std::vector<std::string> out;
        for (const cloud::PendingDownload& entry : state.pending_downloads) {
            out.push_back(entry.project_id + " " + entry.revision_id);
            EXPECT_EQ(entry.copy_folder, copy);
        }
        return out;
    }
};

TEST_F(UpdateFinder, TheAccountsLatestReleaseElseThePublicListIsQueuedEvenWhenInstalled) {
    // The other project comes first and has the highest version, so matching has to go by the
    // link's project id. Of the two p-kart entries the first is taken, although 1.2.0 is higher
    // than 1.1.0.
    state.mods = {finder_release("p-other", "r-other", "9.0.0"), finder_release("p-kart", "r-public", "1.1.0"),
                  finder_release("p-kart", "r-public-2", "1.2.0")};
    state.projects.resize(1);
    state.projects[0].id = "p-kart";
    // On the account without a latest release: found through the public list.
    ASSERT_TRUE(cloud::find_newer_version(state, copy));
    // The account's release now wins over the public list. It is the very revision already
    // installed, and it is queued all the same, behind the entry from the first call.
    state.projects[0].latest = finder_release("p-kart", "r-installed", "1.0.0");
    ASSERT_TRUE(cloud::find_newer_version(state, copy));
    EXPECT_EQ(queued(), (std::vector<std::string>{"p-kart r-public", "p-kart r-installed"}));
}

TEST_F(UpdateFinder, WithoutALinkAMatchingProjectOrASupportedVersionNothingIsQueued) {
    // The folder above the copy has no link file, so there is no project to look for.
    EXPECT_EQ(cloud::find_newer_version(state, root / "mods").error(), "That copy didn't come from the server");
    state.mods = {finder_release("p-other", "r-other", "9.0.0"), finder_release("", "r-x", "1.0.0")};
    // A release without any project id must not match a copy either.
    state.mods[1].project_id.reset();
    EXPECT_EQ(cloud::find_newer_version(state, copy).error(), "No newer version on the account");
    state.mods.push_back(finder_release("p-kart", "r-new", "2.0.0", ">=0.5.0"));
    // The text names the running app's version, so this expectation has to change along with it.
    EXPECT_EQ(cloud::find_newer_version(state, copy).error(), "Version 2.0.0 requires Morvic >=0.5.0 (this app is 0.4.0)");
    // The caret range covers 0.4.0, so the same release is now accepted.
    state.mods.back().client_version = "^0.4";
    ASSERT_TRUE(cloud::find_newer_version(state, copy));
    // A single entry also shows that the three failed calls above left nothing in the queue.
    EXPECT_EQ(queued(), std::vector<std::string>{"p-kart r-new"});
}

}  // namespace
