// The rebuild of the World's public and remote rows from the cloud state's lists: which
// releases and projects give rows, the state of each, and when the lists count as changed.
#include <gtest/gtest.h>

#include "modui/app_api/experience_lists.h"

using namespace modui::app_api;
using namespace engine::world;
using protocol::ModRelease;
using protocol::Project;

namespace {

ModRelease release(std::optional<std::string> project, std::string release_id, std::string mod_id,
                   std::optional<std::string> client = std::nullopt) {
    ModRelease r;
    r.project_id = std::move(project);
    r.attribution = {std::move(release_id), std::move(mod_id), "1.0.0", "hash"};
    r.publisher = {"u1", "ann"};
    r.client_version = std::move(client);
    return r;
}

Project project(std::string id, std::optional<ModRelease> latest) {
    Project p;
    p.id = std::move(id);
    p.owner = {"u1", "ann"};
    if (latest) p.versions = {*latest};
    p.latest = std::move(latest);
    return p;
}

std::vector<std::string> releases_of(const std::vector<PublicExperience>& rows) {
    std::vector<std::string> out;
    for (const PublicExperience& row : rows) out.push_back(row.release);
    return out;
}

}  // namespace

TEST(ExperienceLists, OnePublicRowPerModIdOfReleasesThisClientRuns) {
    ModRelease full = release("p1", "r1", "@team/racer");
    full.changelog = "Faster";
    full.published_at = 1700000000;
    full.recommendations = 3;
    full.recommended_by_friends = {"bob"};
    full.staff_recommended = true;
    const std::vector<ModRelease> releases{
        full,
        release("p1", "r0", "@team/racer"),               // the same mod id again
        release(std::nullopt, "r2", "@team/kart"),        // no project
        release("p3", "r3", "@team/boat", ">=0.5"),       // needs a newer client
        release("p4", "r4", "@team/plane", "not a req"),  // a requirement that can't be read
        release("p5", "r5", "@team/bike", ">=0.4, <0.5"),
        release("p6", "r6", "@team/kart", ""),
    };
    const auto rows = public_experience_rows(releases, {{"p1", InstallState::Pinned}});
    EXPECT_EQ(releases_of(rows), (std::vector<std::string>{"r1", "r5", "r6"}));
    const PublicExperience expected{.project = "p1", .release = "r1", .mod_id = "@team/racer", .version = "1.0.0",
                                    .owner = "ann", .changelog = "Faster", .recommended_by_friends = {"bob"},
                                    .state = InstallState::Pinned, .published_at = 1700000000, .recommendations = 3,
                                    .staff_recommended = true};
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1].state, InstallState::Missing);  // not recorded by the scan
    EXPECT_EQ(rows[1].changelog, "");
    EXPECT_EQ(rows[1].published_at, 0);
}

TEST(ExperienceLists, ChangedListsReplaceBothAndUnchangedOnesAreDropped) {
    const std::vector<ModRelease> releases{release("p1", "r1", "@team/racer")};
    const std::vector<Project> projects{project("p1", release("p1", "r1", "@team/racer")), project("p2", std::nullopt)};
    const InstallStates states{{"p1", InstallState::Current}};

    const auto first = rebuilt_experience_lists(releases, projects, states, {}, {});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->public_rows.size(), 1u);
    ASSERT_EQ(first->remote_rows.size(), 1u);  // the project without a latest release gives none
    EXPECT_EQ(first->remote_rows[0].state, InstallState::Current);
    EXPECT_FALSE(rebuilt_experience_lists(releases, projects, states, first->public_rows, first->remote_rows));

    // A change in either list counts: a state, or a field of one row.
    const InstallStates updating{{"p1", InstallState::Updating}};
    const auto second = rebuilt_experience_lists(releases, projects, updating, first->public_rows, first->remote_rows);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->public_rows[0].state, InstallState::Updating);
    EXPECT_EQ(second->remote_rows[0].state, InstallState::Updating);
    std::vector<ModRelease> liked = releases;
    liked[0].recommended_by_me = true;
    EXPECT_TRUE(rebuilt_experience_lists(liked, projects, states, first->public_rows, first->remote_rows));
    EXPECT_TRUE(rebuilt_experience_lists(releases, {}, states, first->public_rows, first->remote_rows));
}

TEST(ExperienceLists, TheUnchangedCheckFindsEveryDifferenceInThePublicRows) {
    ModRelease told = release("p1", "r1", "@team/racer");
    told.changelog = "Faster";
    told.recommended_by_friends = {"bob"};
    const std::vector<ModRelease> releases{told, release("p2", "r2", "@team/kart"), release("p3", "r3", "@team/racer")};
    const std::vector<PublicExperience> rows = public_experience_rows(releases, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rebuilt_experience_lists(releases, {}, {}, rows, {}));

    // Each current list below differs from what the releases give; a row made after a row
    // with a changelog and friends must not keep them.
    PublicExperience told_too = rows[1];
    told_too.changelog = "Faster";
    PublicExperience befriended = rows[1];
    befriended.recommended_by_friends = {"bob"};
    const std::vector<std::vector<PublicExperience>> differing{
        {rows[0]}, {rows[0], rows[1], rows[1]}, {rows[0], told_too}, {rows[0], befriended}, {rows[1], rows[0]}, {}};
    for (std::size_t i = 0; i < differing.size(); ++i) {
        const auto rebuilt = rebuilt_experience_lists(releases, {}, {}, differing[i], {});
        ASSERT_TRUE(rebuilt) << i;
        EXPECT_EQ(rebuilt->public_rows, rows) << i;
    }
}
