/*
 * Checks version texts: finding the highest, raising one part, choosing the next release and
 * telling whether one is newer. Parts compare as numbers, so 1.10.0 is above 1.9.9. Text that does
 * not parse is handled differently by each function: it is skipped in a search, bumped as if it
 * were 0.0.0, and never newer in a comparison.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cloud/publish/versions.h"

namespace {

using cloud::VersionBump;

std::vector<protocol::ModRelease> releases_of(const std::vector<std::string>& versions) {
    std::vector<protocol::ModRelease> releases;
    for (const std::string& version : versions) {
        protocol::ModRelease release;
        release.attribution.version = version;
        // The id comes from the position, r0 for the first, so it is read before the release is
        // appended.
        release.attribution.release_id = "r" + std::to_string(releases.size());
        releases.push_back(std::move(release));
    }
    return releases;
}

}  // namespace

TEST(Versions, LatestIsTheHighestParsableVersionAsWritten) {
    struct Case {
        std::vector<std::string> versions;
        std::optional<std::string> latest;
    };
    // A pre-release ranks below its own release but above an older one, and its numbers also
    // compare as numbers, so alpha.10 beats alpha.9. A leading v, a missing part, a trailing space
    // and a leading zero each make a version unparsable.
    const std::vector<Case> cases{
        {{"1.2.0", "1.10.0", "1.9.9"}, "1.10.0"},
        {{"2.0.0-beta.1", "1.9.0"}, "2.0.0-beta.1"},
        {{"2.0.0-beta.1", "2.0.0"}, "2.0.0"},
        {{"1.0.0-alpha.10", "1.0.0-alpha.9"}, "1.0.0-alpha.10"},
        {{"v1.2.0", "1.2", "1.2.0 ", "01.2.0", ""}, std::nullopt},
        {{"x", "0.0.1", "v9.9.9"}, "0.0.1"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cloud::publish::latest_version_text(c.versions), c.latest) << testing::PrintToString(c.versions);
        // The same list wrapped in releases must give the same answer.
        EXPECT_EQ(cloud::publish::latest_version(releases_of(c.versions)), c.latest) << testing::PrintToString(c.versions);
    }
}

TEST(Versions, BumpRaisesOnePartAndDropsTheRest) {
    struct Case {
        std::string version;
        VersionBump which;
        std::string next;
    };
    // Pre-release and build parts are dropped and the raise still happens: 1.4.2-rc.1+7 becomes
    // 1.4.3, not 1.4.2. Unparsable "1.2" counts as 0.0.0, so a minor bump gives 0.1.0.
    const std::vector<Case> cases{
        {"1.4.2-rc.1+7", VersionBump::Patch, "1.4.3"}, {"1.4.2-rc.1+7", VersionBump::Minor, "1.5.0"},
        {"1.4.2-rc.1+7", VersionBump::Major, "2.0.0"}, {"0.9.9", VersionBump::Patch, "0.9.10"},
        {"v1.0.0", VersionBump::Major, "1.0.0"},       {"1.2", VersionBump::Minor, "0.1.0"},
        {"garbage", VersionBump::Patch, "0.0.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(cloud::publish::bump_version(c.version, c.which), c.next) << c.version;
    // Pins the numeric values, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(VersionBump::Major), 0);
    EXPECT_EQ(static_cast<int>(VersionBump::Patch), 2);
}

TEST(Versions, TheNextPatchAfterTheHighestRelease) {
    protocol::Project project;
    // The highest version stands in the middle, so neither the first nor the last entry can pass
    // for it.
    project.versions = releases_of({"1.4.9", "1.10.0", "1.2.3"});
    EXPECT_EQ(cloud::publish::bump_version(*cloud::publish::latest_version(project.versions), VersionBump::Patch), "1.10.1");
    EXPECT_EQ(cloud::publish::next_version(&project), "1.10.1");
    // No entry parses, which must give the same first version as an empty project or none at all.
    project.versions = releases_of({"v1.2.0", "1.2", "1.2.0 "});
    EXPECT_EQ(cloud::publish::next_version(&project), "0.1.0");
    project.versions.clear();
    EXPECT_EQ(cloud::publish::next_version(&project), "0.1.0");
    EXPECT_EQ(cloud::publish::next_version(nullptr), "0.1.0");
}

TEST(Versions, CompareTellsOnlyAStrictlyNewerVersion) {
    struct Case {
        std::string a, b;
        bool newer;
    };
    // Whitespace around a version is trimmed here, though the search for the latest rejects it.
    // Build numbers count as well, so 1.0.0+2 is newer than 1.0.0+1. If either side does not
    // parse, the answer is false.
    const std::vector<Case> cases{
        // the update check against this app's version
        {"0.4.1", "0.4.0", true}, {"0.10.0", "0.4.0", true}, {"0.5.0-beta", "0.4.0", true},
        {"0.4.0", "0.4.0", false}, {"0.3.9", "0.4.0", false}, {"x", "0.4.0", false},
        {" 0.4.1\n", "0.4.0", true},
        {"1.2.0", " 1.10.0 ", false}, {"1.10.0", " 1.2.0\t", true},
        {"1.0.0", "1.0.0-beta", true}, {"1.0.0-beta", "1.0.0", false},
        {"1.0", "0.9.0", false}, {"1.0.0", "0.9", false}, {"", "", false},
        {"1.0.0+2", "1.0.0+1", true}, {"\xff" "1.0.0", "0.1.0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(cloud::publish::compare_versions(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}
