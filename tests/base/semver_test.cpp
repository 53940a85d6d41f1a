/*
 * Checks which texts parse as strict semantic versions, how versions are ordered, and that a
 * version prints back as it was written.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

using base::SemVer;

TEST(SemVer, ParsesOnlyStrictForms) {
    struct Case { const char* text; bool ok; };
    for (auto [text, ok] : {Case{"1.2.3", true}, {"0.0.0", true}, {"1.2.3-beta.1", true}, {"1.2.3+build.7", true},
                            {"1.2.3-rc.1+exp.sha.5114f85", true}, {"01.2.3", false}, {"1.2", false}, {"v1.2.3", false},
                            {"1.2.3-", false}, {"1.2.3-01", false}, {"1.2.3+", false}, {" 1.2.3", false},
                            {"1.2.3-a..b", false}, {"99999999999999999999.0.0", false}})
        EXPECT_EQ(SemVer::parse(text).has_value(), ok) << text;
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
    // Dereferences without a check, so pass only texts that parse.
    auto v = [](const char* t) { return *SemVer::parse(t); };
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.2.0", "1.3.0-beta", "1.3.0", "2.0.0"};
    // Comparing neighbours is enough for a transitive order. "beta.2" before "beta.11" shows
    // numeric parts compared as numbers, not as text.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    // Build metadata makes versions unequal but leaves their precedence equal.
    EXPECT_NE(v("1.0.0+a"), v("1.0.0+b"));
    EXPECT_EQ(v("1.0.0+a").precedence(v("1.0.0+b")), std::strong_ordering::equal);
    EXPECT_EQ(v("1.2.3-rc.1+b5").to_string(), "1.2.3-rc.1+b5");
}
