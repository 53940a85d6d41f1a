// A mod that uses a published library, from a missing dependency to passing tests: `morvic
// test` fails to build it, "Resolve" (the lock job) fetches the library from the server, and
// the same command then runs its tests.
#include <gtest/gtest.h>

#include "base/files.h"
#include "child_process.h"
#include "cloud/dependency_jobs.h"
#include "dependency_rig.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(MORVIC_TEST_FIXTURES) / "cloud_dependencies";

ChildResult morvic_test(const fs::path& mod) {
    ChildProcess child({MORVIC_EXECUTABLE, "test", mod.string()}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}});
    return child.wait();
}

TEST(DependenciesEndToEnd, AResolvedModBuildsAndPassesItsTests) {
    DependencyRig rig;
    fs::create_directories(rig.mods / "@studio");
    fs::copy(kFixtures / "@studio/racer", rig.mods / "@studio/racer", fs::copy_options::recursive);
    const cloud::publish::LocalMod racer{.name = "@studio/racer",
                                         .folder = rig.mods / "@studio/racer",
                                         .entry = rig.mods / "@studio/racer/mod.rn",
                                         .is_folder = true};

    const ChildResult missing = morvic_test(racer.folder);
    EXPECT_NE(missing.status, 0);
    EXPECT_NE((missing.out + missing.err).find("friend/cars"), std::string::npos) << missing.out << missing.err;

    const std::string library = base::read_file(kFixtures / "@friend/cars/mod.rn").value();
    rig.serve({answer(published_package("@friend/cars", "1.3.0", "rel-cars-130", {{"mod.rn", library}}, "proj-cars"))});
    const cloud::CloudEvent event = cloud::job_lock_dependencies(racer, false)(rig.client);
    ASSERT_TRUE(std::holds_alternative<cloud::CloudEvent::DependenciesLocked>(event.value));

    const ChildResult passing = morvic_test(racer.folder);
    EXPECT_EQ(passing.status, 0) << passing.out << passing.err;
    EXPECT_NE(passing.out.find("2 passed, 0 failed"), std::string::npos) << passing.out;
}

}  // namespace
