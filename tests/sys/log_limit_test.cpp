// A run that logs without end, as a mod printing on every frame does, leaves a bounded
// morvic.log that says where its lines stop; the console and the ring go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "sys/log.h"
#include "temp_folder.h"

TEST(AppLogLimit, AFloodStopsAtTheLimitWithALineThatSaysSo) {
    constexpr std::size_t kLimit = std::size_t(16) << 20;
    const std::string full_line = "[log] morvic.log holds at most 16 MiB of a run: the lines after this one are left "
                                  "out of it (the console and the log overlay still show them)";
    TempFolder dir;
    ASSERT_TRUE(sys::open_log_file(dir / "morvic.log"));
    const std::string padding(1000, 'x');
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int logged = 0;
    for (; logged * padding.size() < kLimit + (kLimit >> 2); ++logged) {
        if (logged % 1000 == 999) sys::log_problem("flood", fmt::format("{} {}", logged, padding));
        else sys::log_info(fmt::format("{} {}", logged, padding));
    }
    sys::log_info("the last line");
    const std::string console = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    sys::clear_problem("flood");
    EXPECT_TRUE(console.ends_with("the last line\n"));
    EXPECT_EQ(sys::recent_log_lines(1).front().text, "the last line");

    // Whole lines in the order logged, then the line that says the rest is left out, within
    // the limit and no more than a line short of it.
    const std::string file = dir.read("morvic.log");
    EXPECT_LE(file.size(), kLimit);
    EXPECT_GT(file.size(), kLimit - padding.size() - 20);
    std::vector<std::string_view> lines = base::split(file, '\n');
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    ASSERT_EQ(lines.back(), full_line);
    lines.pop_back();
    ASSERT_LT(lines.size(), std::size_t(logged));
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const std::string expected = at % 1000 == 999 ? fmt::format("ERROR [flood] {} {}", at, padding)
                                                      : fmt::format("{} {}", at, padding);
        ASSERT_EQ(lines[at], expected);
    }

    // The next file opened has the whole room again.
    ASSERT_TRUE(sys::open_log_file(dir / "next.log"));
    testing::internal::CaptureStdout();
    sys::log_info("a fresh start");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.read("next.log"), "a fresh start\n");
}
