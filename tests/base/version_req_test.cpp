/*
 * Checks the version requirement syntax and which versions each requirement accepts. Each matching
 * case parses a requirement and a version, then compares the verdict with the table.
 */
#include <gtest/gtest.h>

#include "base/semver.h"

using base::SemVer;
using base::VersionReq;

TEST(VersionReq, ParsesTheComparatorSyntax) {
    struct Case { const char* text; bool ok; };
    // Spaces are allowed around a wildcard and after an operator, but a tab is not. A wildcard
    // must stand last and alone: "1.*.3" and "*, 1" are refused.
    for (auto [text, ok] : {Case{"1.2.3", true}, {"^1.2", true}, {"~1", true}, {">=1.2.3, <2.0.0", true},
                            {"*", true}, {" * ", true}, {"1.*", true}, {"1.x", true}, {"1.2.X", true},
                            {"=1.2.3-beta.1", true}, {">= 1.2", true}, {"<=0.4.0+b1", true}, {"", false},
                            {"1.*.3", false}, {"*, 1", false}, {"**", false}, {"1.2.3.4", false}, {"01.2", false},
                            {"v1", false}, {"1.2.3-", false}, {">=1,", false}, {"1 2", false}, {"\t1", false},
                            {"1.2.3-01", false}, {"^", false}})
        EXPECT_EQ(VersionReq::parse(text).has_value(), ok) << text;
}

TEST(VersionReq, MatchesCaretTildeWildcardsAndPreReleases) {
    struct Case { const char* req; const char* version; bool matches; };
    // A caret fixes the leftmost nonzero part, so ^0.2.3 stops before 0.3.0 and ^0.0.3 accepts
    // 0.0.3 alone. A missing part covers its whole range: >1.2 starts at 1.3.0, and <=1.2 still
    // takes 1.2.9. A pre-release matches only if a comparator names a pre-release of the same
    // three numbers, so ^1.5.0-beta.1 takes 1.5.0-beta.2 but not 1.6.0-beta.1.
    for (auto [req, version, matches] : {
             Case{"^1.2.3", "1.2.3", true}, {"^1.2.3", "1.9.0", true}, {"^1.2.3", "2.0.0", false},
             {"^1.2.3", "1.2.2", false}, {"^0.2.3", "0.2.9", true}, {"^0.2.3", "0.3.0", false},
             {"^0.0.3", "0.0.3", true}, {"^0.0.3", "0.0.4", false}, {"1.2", "1.4.0", true}, {"^1.2", "2.0.0", false},
             {"^0.4", "0.4.0", true}, {">=0.5", "0.4.0", false}, {">=0.4.0", "0.4.0", true},
             {"~1.2.3", "1.2.9", true}, {"~1.2.3", "1.3.0", false}, {"~1", "1.9.9", true}, {"~1", "2.0.0", false},
             {"*", "7.1.0", true}, {"*", "1.0.0-beta", false}, {"1.*", "1.5.2", true}, {"1.*", "2.0.0", false},
             {">1.2", "1.2.9", false}, {">1.2", "1.3.0", true}, {"<1.2", "1.1.9", true}, {"<=1.2", "1.2.9", true},
             {"=1.2.3", "1.2.3", true}, {"=1.2.3", "1.2.4", false}, {">=1.0.0, <1.5.0", "1.4.9", true},
             {">=1.0.0, <1.5.0", "1.5.0", false}, {"^1.2", "1.5.0-beta.1", false},
             {"^1.5.0-beta.1", "1.5.0-beta.2", true}, {"^1.5.0-beta.1", "1.5.0-alpha", false},
             {"^1.5.0-beta.1", "1.6.0-beta.1", false}, {"^1.5.0-beta.1", "1.6.0", true},
             {">=1.0.0-rc.1", "1.0.0", true}, {"<2.0.0", "2.0.0-alpha", false}}) {
        auto r = VersionReq::parse(req);
        auto v = SemVer::parse(version);
        // Both must parse before either is dereferenced below.
        ASSERT_TRUE(r && v) << req << " " << version;
        EXPECT_EQ(r->matches(*v), matches) << req << " vs " << version;
    }
}
