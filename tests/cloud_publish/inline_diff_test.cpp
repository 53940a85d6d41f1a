// The inline line diff: its size limit, its context windows and gaps, and where it is cut.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/publish/inline_diff.h"

namespace {

using cloud::publish::InlineDiffEntry;

// Lines "l{from}" .. "l{to - 1}", each ending in a line feed; `changed` lines read "X{n}".
std::string numbered(int from, int to, std::vector<int> changed = {}) {
    // `to` is exclusive. A number in `changed` outside the range has no effect.
    std::string text;
    for (int n = from; n < to; ++n)
        text += std::ranges::find(changed, n) != changed.end() ? fmt::format("X{}\n", n) : fmt::format("l{}\n", n);
    return text;
}

InlineDiffEntry line(char mark, std::string text) { return {.mark = mark, .text = std::move(text)}; }
// Compared as a whole entry, so a gap must carry the default mark and text as well.
const InlineDiffEntry kGap{.gap = true};

std::size_t gaps(const cloud::publish::InlineDiff& diff) {
    return static_cast<std::size_t>(std::ranges::count(diff.entries, true, &InlineDiffEntry::gap));
}

}  // namespace

TEST(TextLines, CountLikeTheDiffSplitsThem) {
    // A final line break closes its line and opens no new one: "a\n" is 1 line and "a\n\n" is 2,
    // while "a" without a break still counts. CR LF is a single break.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0}, {"a\n", 1}, {"a\r\nb", 2}, {"a\n\n", 2}, {"\n", 1}, {"a", 1}};
    for (const auto& [text, count] : cases) EXPECT_EQ(cloud::publish::text_line_count(text), count) << text;
}

TEST(InlineDiff, TextsOverFourThousandLinesTogetherAreNotDiffed) {
    // 2000 + 2000 lines is exactly the limit of 4000 and is still diffed; one more line below
    // makes 4001.
    const cloud::publish::InlineDiff diffed = cloud::publish::inline_line_diff(numbered(0, 2000), numbered(0, 2000, {1000}), 3, 200);
    EXPECT_EQ(diffed.entries.size(), 8u) << "two lines for the change, three of context on each side";
    const cloud::publish::InlineDiff refused = cloud::publish::inline_line_diff(numbered(0, 2000), numbered(0, 2001), 3, 200);
    // The refusal comes back as one ordinary context line, so a caller that just shows entries
    // needs no special case, and it does not count as truncated.
    EXPECT_EQ(refused.entries, std::vector{line(' ', "(file too large for inline line diff)")});
    EXPECT_FALSE(refused.truncated);
}

TEST(InlineDiff, OneChangeShowsItsContextAndNoGapAtEitherEnd) {
    const cloud::publish::InlineDiff diff = cloud::publish::inline_line_diff(numbered(0, 100), numbered(0, 100, {50}), 2, 160);
    // The line diff lists a changed line's new version before its old one.
    EXPECT_EQ(diff.entries, (std::vector{line(' ', "l48"), line(' ', "l49"), line('+', "X50"), line('-', "l50"),
                                         line(' ', "l51"), line(' ', "l52")}));
    EXPECT_FALSE(diff.truncated);
    EXPECT_TRUE(cloud::publish::inline_line_diff(numbered(0, 100), numbered(0, 100), 2, 160).entries.empty());
}

TEST(InlineDiff, WindowsThatMeetShareOneStretchAndOneLineBetweenThemIsAGap) {
    struct Case {
        int second;      // the first change is at line 10, context 2
        std::size_t gaps;
    };
    for (const Case c : {Case{14, 0}, Case{15, 0}, Case{16, 1}, Case{40, 1}}) {
        const cloud::publish::InlineDiff diff =
            cloud::publish::inline_line_diff(numbered(0, 60), numbered(0, 60, {10, c.second}), 2, 160);
        EXPECT_EQ(gaps(diff), c.gaps) << "second change at " << c.second;
        EXPECT_FALSE(diff.entries.front().gap);
        EXPECT_FALSE(diff.entries.back().gap);
    }
    const cloud::publish::InlineDiff apart = cloud::publish::inline_line_diff(numbered(0, 60), numbered(0, 60, {10, 16}), 2, 160);
    // Each window holds four context lines and two for the change, so 6 + 1 gap + 6 = 13, with the
    // gap at index 6.
    ASSERT_EQ(apart.entries.size(), 13u);
    EXPECT_EQ(apart.entries[6], kGap) << "after l12, before l14: l13 is left out";
}

TEST(InlineDiff, TheMaximumCountsGapsAndAGapMayFollowTheLastLine) {
    // Three added lines fill the maximum. The next change, n4, lies beyond the unchanged k1 and
    // k2, so a gap is still appended and the result has four entries for a maximum of three.
    const cloud::publish::InlineDiff gap_beyond = cloud::publish::inline_line_diff("k1\nk2\n", "n1\nn2\nn3\nk1\nk2\nn4\n", 0, 3);
    EXPECT_EQ(gap_beyond.entries, (std::vector{line('+', "n1"), line('+', "n2"), line('+', "n3"), kGap}));
    EXPECT_TRUE(gap_beyond.truncated);

    // The fourth line directly follows the third, so the cut leaves no gap and shows in
    // `truncated` alone.
    const cloud::publish::InlineDiff adjacent = cloud::publish::inline_line_diff("", "n1\nn2\nn3\nn4\n", 0, 3);
    EXPECT_EQ(adjacent.entries, (std::vector{line('+', "n1"), line('+', "n2"), line('+', "n3")}));
    EXPECT_TRUE(adjacent.truncated);

    const cloud::publish::InlineDiff exact = cloud::publish::inline_line_diff("", "n1\nn2\nn3\n", 0, 3);
    EXPECT_EQ(exact.entries.size(), 3u);
    EXPECT_FALSE(exact.truncated) << "three lines fit a maximum of three";
}
