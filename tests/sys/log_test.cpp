/*
 * Sends each logged text, split into lines, to the console, the open log file and a ring of recent
 * lines, and keeps the latest problem of each tag until it is cleared. The ring, the problems and
 * the open file belong to the whole process, so they outlive a single test. The tests therefore
 * open a log in their own temporary folder, compare just the tail of the ring, and clear the tags
 * they reported. Console output is captured around the calls, since plain lines go to stdout and
 * problems to stderr.
 */
#include "sys/log.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_folder.h"

using namespace sys;

namespace {

std::vector<LogLine> last(size_t n) { return recent_log_lines(n); }

}  // namespace

TEST(AppLog, SplitsLinesAlikeOnConsoleFileAndRing) {
    TempFolder dir;
    dir.write("morvic.log", "an earlier run's log\n");
    log_info("before the file");
    // Opening starts the file empty: neither the earlier run's text nor the line logged just
    // before shows up in it below.
    open_log_file(dir / "morvic.log");

    testing::internal::CaptureStdout();
    // A CRLF ends a line as a plain newline does, and the closing newline adds no empty line. The
    // next two calls, an empty text and a lone newline, give one empty line between them. A
    // carriage return without a newline stays in its line.
    log_info("one\r\ntwo\n");
    log_info("");
    log_info("\n");
    log_info("keeps\ra lone carriage return");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\ntwo\n\nkeeps\ra lone carriage return\n");

    EXPECT_EQ(dir.read("morvic.log"), "one\ntwo\n\nkeeps\ra lone carriage return\n");
    EXPECT_EQ(last(4), (std::vector<LogLine>{{false, "one"}, {false, "two"}, {false, ""},
                                              {false, "keeps\ra lone carriage return"}}));
}

TEST(AppLog, ProblemsAreTaggedKeptPerTagAndCleared) {
    TempFolder dir;
    open_log_file(dir / "morvic.log");

    testing::internal::CaptureStderr();
    log_problem("css", "bad selector\n");
    log_problem("mod-a", "first line\nsecond line \u3000\n");
    log_problem("css", "worse selector");
    // The tag stands on the first line of a problem, while the file puts ERROR before every line.
    // Blanks at the end of the text are trimmed, here a space, the wide space U+3000 and the
    // newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[css] bad selector\n[mod-a] first line\nsecond line\n[css] worse selector\n");
    EXPECT_EQ(dir.read("morvic.log"),
              "ERROR [css] bad selector\nERROR [mod-a] first line\nERROR second line\nERROR [css] worse selector\n");
    EXPECT_EQ(last(1), (std::vector<LogLine>{{true, "[css] worse selector"}}));

    // Tests that ran earlier may have left problems of their own, so just this test's tags are
    // compared.
    auto ours = [] {
        std::vector<Problem> found;
        for (const Problem& p : problems())
            if (p.tag == "css" || p.tag == "mod-a") found.push_back(p);
        return found;
    };
    // The second css report replaced the first one's text, so two problems remain from three
    // reports.
    EXPECT_EQ(ours(), (std::vector<Problem>{{"css", "worse selector"}, {"mod-a", "first line\nsecond line"}}));
    clear_problem("css");
    clear_problem("never-reported");
    EXPECT_EQ(ours(), (std::vector<Problem>{{"mod-a", "first line\nsecond line"}}));
    clear_problem("mod-a");
}

TEST(AppLog, RingKeepsTheLatest200LinesOldestFirst) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 201; ++i) log_info("line " + std::to_string(i));
    testing::internal::GetCapturedStdout();
    std::vector<LogLine> lines = recent_log_lines(500);
    ASSERT_EQ(lines.size(), kRecentLogLines);
    EXPECT_EQ(lines.front().text, "line 1");
    EXPECT_EQ(lines.back().text, "line 200");
    EXPECT_TRUE(recent_log_lines(0).empty());
}

TEST(AppLog, UnopenableFileLeavesConsoleAndRing) {
    open_log_file("/nonexistent-folder/morvic.log");
    testing::internal::CaptureStdout();
    log_info("still logged");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still logged\n");
    EXPECT_EQ(last(1).front().text, "still logged");
}

TEST(AppLog, NamesAreEscapedSoTheyCannotForgeLines) {
    // Control characters, line and paragraph separators, direction marks and invisible characters
    // come out as visible escapes; accented letters and a backslash stay as they are, and a byte
    // that is not UTF-8 becomes U+FFFD. The bell literal is split because "\x07e" would be read as
    // one longer hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"racer", "racer"},
        {"@arcade/caf\u00e9 \u00fc", "@arcade/caf\u00e9 \u00fc"},
        {"evil\nERROR [mod probe] boom", "evil\\nERROR [mod probe] boom"},
        {"a\r\tb", "a\\r\\tb"},
        {"bell\x07" "esc\x1b[31m", "bell\\u{7}esc\\u{1b}[31m"},
        {"del\x7f" "nel\u0085", "del\\u{7f}nel\\u{85}"},
        {"line\u2028para\u2029", "line\\u{2028}para\\u{2029}"},
        {"rtl\u202eexe.rn\u2066", "rtl\\u{202e}exe.rn\\u{2066}"},
        {"t1\u200b", "t1\\u{200b}"},
        {"mark\u200e\u200f\u061c", "mark\\u{200e}\\u{200f}\\u{61c}"},
        {"\ufeffbom soft\u00adhyphen join\u2060", "\\u{feff}bom soft\\u{ad}hyphen join\\u{2060}"},
        {"back\\slash", "back\\slash"},
        {"bad\xff", "bad\ufffd"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(log_name(name), shown) << name;

    TempFolder dir;
    open_log_file(dir / "morvic.log");
    testing::internal::CaptureStderr();
    log_problem("mod evil\nERROR [mod probe]", "failed");
    testing::internal::GetCapturedStderr();
    // The newline in the tag is written as an escape, so the problem takes a single line of the
    // file. The stored problem keeps the raw tag, and clearing it takes that same raw tag.
    EXPECT_EQ(dir.read("morvic.log"), "ERROR [mod evil\\nERROR [mod probe]] failed\n");
    EXPECT_EQ(problems().back(), (Problem{"mod evil\nERROR [mod probe]", "failed"})) << "the tag itself stays";
    clear_problem("mod evil\nERROR [mod probe]");
}

// A link, a folder or a FIFO standing at the log's name is never written through or waited on:
// the open fails with the system's reason, the link's target keeps its bytes, and lines still
// reach the console.
TEST(AppLog, WhatStandsAtTheNameInsteadOfAFileIsLeftAsItWas) {
    namespace fs = std::filesystem;
    TempFolder dir, outside;
    outside.write("victim.txt", "the user's own file\n");
    fs::create_symlink(outside / "victim.txt", dir / "linked.log");
    fs::create_symlink("../../nowhere/victim.txt", dir / "dangling.log");
    fs::create_directory(dir / "folder.log");
    ASSERT_EQ(mkfifo((dir / "fifo.log").c_str(), 0644), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"linked.log", "Too many levels of symbolic links"},
        {"dangling.log", "Too many levels of symbolic links"},
        {"folder.log", "Is a directory"},
        {"fifo.log", "No such device or address"},  // no reader: refused at once, not waited on
    };
    // After each refused open there is no log file, yet the line must still reach the console.
    for (const auto& c : cases) {
        const base::Status opened = open_log_file(dir / c.name);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), fmt::format("Could not write {}: {}", (dir / c.name).string(), c.reason));
        testing::internal::CaptureStdout();
        log_info("a line with no file");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "a line with no file\n") << c.name;
    }
    EXPECT_EQ(outside.read("victim.txt"), "the user's own file\n");
    // A relative link counts from the folder it lies in, so "../../nowhere" would be two levels
    // above dir.
    EXPECT_FALSE(fs::exists(dir.path().parent_path().parent_path() / "nowhere"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.log"));
    // A refused open is not final: the next good path gets its lines again.
    EXPECT_TRUE(open_log_file(dir / "morvic.log"));
    log_info("to the file again");
    EXPECT_EQ(dir.read("morvic.log"), "to the file again\n");
    open_log_file("/nonexistent-folder/morvic.log");  // lets go of the folder before it is removed
}
