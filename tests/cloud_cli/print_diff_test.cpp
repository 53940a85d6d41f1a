// The `--diff` report, printed in this process against the recording server that plays the
// revision download.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_server.h"
#include "base/base64.h"
#include "cloud/api/server_url.h"
#include "cloud/cli/print_diff.h"
#include "protocol/json.h"

namespace print_diff_cases {

using protocol::PackageFile;

// PackageFile carries its contents as base64, so the helper encodes the raw bytes here. That lets
// a test pass bytes that are not UTF-8, such as "\xff\xfe", through the JSON reply.
PackageFile file(std::string path, std::string_view bytes) { return {std::move(path), base::base64_encode(bytes)}; }

std::string lines(int count, std::string_view ending = "\n") {
    std::string text;
    for (int n = 1; n <= count; ++n) text += fmt::format("line {}{}", n, ending);
    return text;
}

class PrintDiff : public ::testing::Test {
protected:
    // The server's revision "r1" of project "p1" holds these files.
    void serve(std::vector<PackageFile> files) {
        // Sets the standing reply, so a later call within one test replaces whatever the server
        // answered before.
        protocol::DownloadPackage download;
        download.package.files = std::move(files);
        server.reply({200, {}, protocol::to_json(download)});
    }
    std::string print(const std::vector<PackageFile>& local, const cloud::publish::FileChanges& changes,
                      std::optional<std::string> project = "p1", std::optional<std::string> revision = "r1") {
        // value() throws if the URL is refused, which fails the test before stdout is captured.
        const cloud::api::CloudClient client = cloud::api::normalize_server_url(server.url(), "t").value();
        ::testing::internal::CaptureStdout();
        // Only stdout is captured, and only around this call, so an expected string must match the
        // whole report to the last line break.
        cloud::cli::print_diff(client, project, revision, local, changes);
        return ::testing::internal::GetCapturedStdout();
    }
    // GoogleTest builds a new fixture for each test, so the request counts below start from zero.
    ApiServer server;
};

TEST_F(PrintDiff, ChangedFilesAreDiffedAgainstTheDownloadedRevision) {
    serve({file("same.rn", "a\nb\n"), file("mod.rn", "one\ntwo\nthree\n"), file("art.bin", "x")});
    // One case per outcome: same.rn differs in its line breaks alone, mod.rn in its middle line,
    // and art.bin is text on the server but not valid UTF-8 here.
    const std::vector<PackageFile> local = {file("same.rn", "a\r\nb\r\n"), file("mod.rn", "one\n2\nthree\n"),
                                            file("art.bin", "\xff\xfe")};
    // Changed files come first, in the order given, then the removed ones. Within a change the
    // added line precedes the deleted one, hence "+2" before "-two".
    EXPECT_EQ(print(local, {.changed = {"same.rn", "mod.rn", "art.bin"}, .removed = {"old.rn"}}),
              "--- server/same.rn\n+++ local/same.rn\n"  // only the line breaks differ: no entries
              "--- server/mod.rn\n+++ local/mod.rn\n one\n+2\n-two\n three\n"
              "--- art.bin (binary changed)\n"
              "--- server/old.rn (removed)\n");
    // Three changed files cost a single download, because the package holds the whole revision.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/v1/projects/p1/revisions/r1/package");
}

TEST_F(PrintDiff, ControlCharactersAreEscapedButTabsKept) {
    // The escape sequence sits in a deleted line, the direction override U+202E in an added one,
    // and a third control character in a removed file's path, so all three places are covered. The
    // local "\r" must leave no trace.
    serve({file("mod.rn", "keep\tthis\nold \x1b]0;owned\x07\n")});
    const std::vector<PackageFile> local = {file("mod.rn", "keep\tthis\nnew\u202e\r\n")};
    EXPECT_EQ(print(local, {.changed = {"mod.rn"}, .removed = {"evil\x1b[2J.rn"}}),
              "--- server/mod.rn\n+++ local/mod.rn\n keep\tthis\n+new\\u{202e}\n-old \\u{1b}]0;owned\\u{7}\n"
              "--- server/evil\\u{1b}[2J.rn (removed)\n");
}

TEST_F(PrintDiff, ADiffStopsAfterTwoHundredEntries) {
    // The downloaded package lacks big.rn, so its 250 lines all count as additions; 200 are
    // printed and the remaining 50 give way to the truncation line.
    serve({});
    const std::string out = print({file("big.rn", lines(250))}, {.changed = {"big.rn"}});
    std::string expected = "--- server/big.rn\n+++ local/big.rn\n";
    for (int n = 1; n <= 200; ++n) expected += fmt::format("+line {}\n", n);
    EXPECT_EQ(out, expected + "... (diff truncated)\n");
}

TEST_F(PrintDiff, NewTextFilesShowTheirFirstFortyLines) {
    std::string forty = "+++ local/forty.txt (new file, 40 lines)\n";
    for (int n = 1; n <= 40; ++n) forty += fmt::format("+line {}\n", n);
    // The two text files straddle the limit: 40 lines are shown in full with no trailer, while 41
    // leave "1 more lines". The image is not UTF-8 and song.ogg is not among the local files, so
    // neither prints anything.
    const std::vector<PackageFile> local = {file("forty.txt", lines(40)), file("crlf.txt", lines(41, "\r\n")),
                                            file("empty.txt", ""), file("art.png", "\x89PNG\xff")};
    std::string crlf = "+++ local/crlf.txt (new file, 41 lines)\n";
    for (int n = 1; n <= 40; ++n) crlf += fmt::format("+line {}\n", n);
    EXPECT_EQ(print(local, {.new_ = {"forty.txt", "crlf.txt", "empty.txt", "art.png", "assets/song.ogg"}}, std::nullopt),
              forty + crlf + "... (1 more lines)\n" + "+++ local/empty.txt (new file, 0 lines)\n");
    EXPECT_TRUE(server.requests().empty()) << "no project id, no download";
}

// Each way of lacking the server's text ends in the same report, with every local line as an
// addition.
TEST_F(PrintDiff, WithoutTheServerTextAChangedFileIsDiffedAgainstNothing) {
    const std::vector<PackageFile> local = {file("mod.rn", "fn main() {}\n")};
    const cloud::publish::FileChanges changes{.changed = {"mod.rn"}};
    const std::string against_nothing = "--- server/mod.rn\n+++ local/mod.rn\n+fn main() {}\n";
    EXPECT_EQ(print(local, changes, "p1", std::nullopt), against_nothing) << "no revision id";
    EXPECT_TRUE(server.requests().empty());

    server.reply({500, {}, R"({"error":"boom"})"});
    EXPECT_EQ(print(local, changes), against_nothing) << "a failed download prints nothing of its own";
    server.reply({200, {}, "{not json"});
    EXPECT_EQ(print(local, changes), against_nothing) << "nor does a package that does not decode";
    serve({file("mod.rn", "\xff\xfe")});
    EXPECT_EQ(print(local, changes), against_nothing) << "a server file that is not text is none";
    // The two failed replies and the non-text file each cost one request; the run without a
    // revision id added none.
    EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace print_diff_cases
