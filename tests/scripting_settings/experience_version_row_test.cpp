#include <gtest/gtest.h>

#include "scripting/experience_version_row.h"

using protocol::ModRelease;
using protocol::Project;
using protocol::Visibility;

namespace {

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

TEST(ExperienceVersionRow, OneRowPerProjectWithALatestRelease) {
    const auto draft = release("r2", "1.1.0", Visibility::Draft);
    const auto published = release("r1", "1.0.0", Visibility::Public);
    const std::vector<Project> projects{project("p1", draft, {published, draft}), project("p2", std::nullopt, {published}),
                                        project("p3", published, {})};
    const auto rows = scripting::experience_version_row(projects, {{"p1", 3}});
    ASSERT_EQ(rows.size(), 2u);
    const modui::app_api::RemoteExperience expected{"p1",  "r2", "@sam/racer",
                                                    "1.1.0", "sam", {{"r1", "1.0.0", false}, {"r2", "1.1.0", true}},
                                                    modui::app_api::SyncState::Changed, true};
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1].project, "p3");
    EXPECT_FALSE(rows[1].draft);
    EXPECT_EQ(rows[1].state, modui::app_api::SyncState::Current);  // not in the map
}

TEST(ExperienceVersionRow, StateWords) {
    const std::vector<Project> projects{project("p", release("r", "1", Visibility::Groups), {})};
    const std::pair<int, const char*> cases[] = {{0, "missing"}, {1, "current"}, {2, "updating"},
                                                 {3, "changed"}, {4, "pinned"},  {9, "current"}};
    for (const auto& [code, word] : cases)
        EXPECT_EQ(sync_state_text(scripting::experience_version_row(projects, {{"p", code}}).at(0).state), word) << code;
}
