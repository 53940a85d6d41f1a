/*
 * Checks how a user's projects become the rows that offer remote experiences. The two helpers
 * build projects and releases with fixed owner and name, so a test states only the ids, versions
 * and visibility it is about. Each test passes projects and a map of install states to
 * experience_version_row and compares the rows, which come out in project order.
 */
#include <gtest/gtest.h>

#include "scripting/experience_version_row.h"

using protocol::ModRelease;
using protocol::Project;
using protocol::Visibility;

namespace {

// The name and hash are the same for each release, so rows can be told apart only by id, version
// and visibility.
ModRelease release(std::string id, std::string version, Visibility visibility) {
    ModRelease r;
    r.attribution = {std::move(id), "@sam/racer", std::move(version), "hash"};
    r.visibility = visibility;
    return r;
}

Project project(std::string id, std::optional<ModRelease> latest, std::vector<ModRelease> versions) {
    Project p;
    p.id = std::move(id);
    p.owner = {"u1", "sam"};
    p.latest = std::move(latest);
    p.versions = std::move(versions);
    return p;
}

}  // namespace

// "p2" gets no row although it has a published version, because a row needs a latest release. "p3"
// has a latest release but an empty version list, and still gets one.
TEST(ExperienceVersionRow, OneRowPerProjectWithALatestRelease) {
    const auto draft = release("r2", "1.1.0", Visibility::Draft);
    const auto published = release("r1", "1.0.0", Visibility::Public);
    const std::vector<Project> projects{project("p1", draft, {published, draft}), project("p2", std::nullopt, {published}),
                                        project("p3", published, {})};
    const auto rows = scripting::experience_version_row(projects, {{"p1", engine::world::InstallState::Changed}});
    ASSERT_EQ(rows.size(), 2u);
    // The top-level fields come from the latest release, here the draft "r2", and the owner's name
    // from the project. Each version carries its own draft flag, so "r1" stays false while the row
    // as a whole is a draft.
    const engine::world::RemoteExperience expected{"p1",  "r2", "@sam/racer",
                                                    "1.1.0", "sam", {{"r1", "1.0.0", false}, {"r2", "1.1.0", true}},
                                                    engine::world::InstallState::Changed, true};
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1].project, "p3");
    EXPECT_FALSE(rows[1].draft);
    EXPECT_EQ(rows[1].state, engine::world::InstallState::Missing);  // not in the map
}

TEST(ExperienceVersionRow, ARepeatedProjectIdListsTheFirstProjectsVersions) {
    const auto one = release("r1", "1.0.0", Visibility::Public);
    const auto two = release("r2", "2.0.0", Visibility::Draft);
    // Versions are looked up by project id, so the second "p1" shows "r1" from the first one even
    // though its own latest release is "r2". "p2" has an id of its own and keeps its own versions.
    const std::vector<Project> projects{project("p1", one, {one}), project("p1", two, {two}), project("p2", two, {two})};
    const auto rows = scripting::experience_version_row(projects, {});
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<engine::world::RemoteVersion> first_versions{{"r1", "1.0.0", false}};
    EXPECT_EQ(rows[1].versions, first_versions);
    EXPECT_EQ(rows[1].release, "r2") << "the rest of the row is still the project's own";
    EXPECT_TRUE(rows[1].draft);
    EXPECT_EQ(rows[2].versions, (std::vector<engine::world::RemoteVersion>{{"r2", "2.0.0", true}}));
}
