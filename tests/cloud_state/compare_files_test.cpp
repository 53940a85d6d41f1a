// The comparison of a local mod with its uploaded revision: the upload's package listed
// beside the server's file list, and every failure carried inside ServerFiles.
#include <gtest/gtest.h>

#include "cloud/api/server_url.h"
#include "cloud/project_jobs.h"
#include "cloud_state_fixture.h"
#include "job_run.h"
#include "temp_folder.h"

namespace {

using cloud::CloudEvent;
namespace fs = std::filesystem;

// path:size for each entry, in list order.
std::string listed(const std::vector<protocol::RevisionFile>& files) {
    std::string out;
    // A blank follows each entry, the last one included, so the expected texts end in one too.
    for (const protocol::RevisionFile& file : files) out += file.path + ":" + std::to_string(file.size) + " ";
    return out;
}

class CompareFiles : public CloudStateTest {
protected:
    TempFolder root;
    // Built from root, so it has to be declared after it.
    fs::path mods = root / "mods";

    // Writes a small mod folder and returns a request for it that has no link to an upload. Two
    // names differ in case so that the order of the list matters, and the ignore file names
    // notes.txt. Calling it twice in a test writes the same contents again.
    cloud::CompareRequest folder_request() {
        root.write("mods/kart/mod.rn", "fn main() {}");
        root.write("mods/kart/a.rn", "fn a() {}");
        root.write("mods/kart/Zed.rn", "fn z() {}");
        root.write("mods/kart/assets/b.bin", "bee");
        root.write("mods/kart/notes.txt", "left out");
        root.write("mods/kart/.morvicignore", "notes.txt\n");
        const cloud::publish::LocalMod mod{.name = "kart", .folder = mods / "kart", .entry = mods / "kart/mod.rn",
                                           .is_folder = true, .fingerprint = 77};
        // The key consists of the entry file, the flag and the number 77. The same three values
        // are expected back in the comparison.
        return {mod, "kart", "1.0.0", {}, {mod.entry, true, 77}, std::nullopt};
    }

    // The event's comparison, or its error text, after a run through `route`.
    base::Result<cloud::ServerComparison> compare(cloud::CompareRequest request, JobRoute route, ApiServer& server) {
        // Copied first, because the request is moved into the job on the next line.
        const cloud::ComparisonKey key = request.key;
        auto event = run_job(cloud::job_compare_files(std::move(request)),
                             *cloud::api::normalize_server_url(server.url(), "tok"), route);
        if (!event) return base::fail("no event");
        auto* files = std::get_if<CloudEvent::ServerFiles>(&event->value);
        if (!files) return base::fail("another event");
        // The answer has to carry the key it was asked with, whatever the outcome. EXPECT is used
        // because ASSERT needs a function that returns void.
        EXPECT_EQ(files->key, key);
        return std::move(files->outcome);
    }
};

TEST_F(CompareFiles, WithoutALinkNothingIsAskedAndTheLocalListIsInByteOrder) {
    const cloud::CompareRequest request = folder_request();
    for (JobRoute route : kJobRoutes) {
        ApiServer server;
        // compare takes its request by value, so each route gets an unused copy of it.
        const auto comparison = compare(request, route, server);
        ASSERT_TRUE(comparison) << comparison.error();
        EXPECT_TRUE(server.requests().empty());
        EXPECT_TRUE(comparison->server_files.empty());
        // Byte order puts the capital "Z" before "a", which an order that ignores case would not.
        // The sizes are the lengths of the texts written above: "fn z() {}" has 9 characters and
        // "fn main() {}" has 12. Neither notes.txt nor the ignore file is listed.
        EXPECT_EQ(listed(comparison->local_files), "Zed.rn:9 a.rn:9 assets/b.bin:3 mod.rn:12 ");
        EXPECT_EQ(comparison->ignore_patterns, std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(comparison->entry, mods / "kart/mod.rn");
        EXPECT_TRUE(comparison->flag);
        EXPECT_EQ(comparison->number, 77u);
        EXPECT_FALSE(comparison->project_id);
        EXPECT_FALSE(comparison->release);
        EXPECT_FALSE(comparison->server_texts);
    }
}

TEST_F(CompareFiles, ALinkedModGetsTheServersListAndASingleFileModNoIgnorePatterns) {
    root.write("mods/solo.rn", "fn main() {}");
    // This ignore file lies beside the mod and names the mod's own file. If it were read, the
    // local list would lose its one entry.
    root.write("mods/.morvicignore", "solo.rn\n");
    const cloud::publish::LocalMod solo{.name = "solo", .folder = mods, .entry = mods / "solo.rn"};
    const std::string files = R"([{"path":"mod.rn","hash":")" + std::string(64, 'e') + R"(","size":5}])";
    for (JobRoute route : kJobRoutes) {
        ApiServer server;
        server.reply_next({200, {}, files});
        const auto comparison =
            compare({solo, "solo", "1.0.0", {}, {solo.entry, false, 1},
                     cloud::ComparedRelease{"p1", {"r1", "@ada/solo", "0.9.0", "hash"}}},
                    route, server);
        ASSERT_TRUE(comparison) << comparison.error();
        // A missing request makes at(0) throw, which fails the test, where an index would read
        // past the end.
        EXPECT_EQ(request_line(server.requests().at(0)), "GET /api/v1/projects/p1/revisions/r1/files");
        EXPECT_EQ(listed(comparison->server_files), "mod.rn:5 ");
        // The single file solo.rn is listed under the name mod.rn, the same path the server uses,
        // so the two sides can be matched.
        EXPECT_EQ(listed(comparison->local_files), "mod.rn:12 ");
        EXPECT_TRUE(comparison->ignore_patterns.empty());
        EXPECT_EQ(comparison->project_id, "p1");
        // Of the linked release, its id and version are passed on; the name and the hash are not.
        EXPECT_EQ(comparison->release, (std::pair<std::string, std::string>{"r1", "0.9.0"}));
    }
}

TEST_F(CompareFiles, AFailedBuildOrFileListArrivesInsideServerFiles) {
    cloud::CompareRequest unsaved = folder_request();
    // The mod has no link and unsaved edits, so the failure must come from building the local
    // package, before the server is needed.
    unsaved.mod.has_unsaved_edits = true;
    cloud::CompareRequest linked = folder_request();
    linked.link = cloud::ComparedRelease{"p1", {"r1", "@ada/kart", "1.0.0", "h"}};
    for (JobRoute route : kJobRoutes) {
        ApiServer server;
        EXPECT_EQ(compare(unsaved, route, server).error(), "Save edited files before uploading a draft");
        EXPECT_TRUE(server.requests().empty());
        server.reply_next({500});
        // The local side can be built here, but one failed side is enough: the outcome is an
        // error, not half a comparison.
        EXPECT_EQ(compare(linked, route, server).error(), "Server returned HTTP 500");
        server.reply_next({200, {}, R"({"path":"x"})"});
        // The answer is an object where a list is expected. The expected text is made by parsing
        // the same words, so the test follows the parser's wording instead of repeating it.
        EXPECT_EQ(compare(linked, route, server).error(),
                  cloud::api::invalid_server_response(
                      protocol::from_json<std::vector<protocol::RevisionFile>>(R"({"path":"x"})").error()));
    }
}

}  // namespace
