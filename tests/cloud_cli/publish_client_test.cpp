// publish-client against the recording server, which also plays the object storage that the
// grant's presigned URL points at.
#include <gtest/gtest.h>

#include "api_server.h"
#include "verb_run.h"

namespace publish_client_cases {

// Both the API and the storage are played by one server, so its request log shows the order of
// grant, PUT and release across the two.
class Publishing : public ::testing::Test {
protected:
    // With a session token in the environment no login comes first, so request 0 is the grant.
    Publishing() { verbs.env = {{"MORVIC_TOKEN", "session-1"}, {"MORVIC_SERVER_URL", server.url()}}; }

    std::string build(const std::string& name, const std::string& bytes) {
        // The name may contain folders, as "builds/f.bin" does; the full path is returned because
        // it is passed on as a command-line argument.
        const std::filesystem::path path = verbs.folder() / name;
        (void)base::write_file_creating_folders(path, bytes);
        return path.string();
    }
    // Queues the three answers in the order the verb asks for them: the grant, then the PUT to
    // storage, then the release. Calling the verb in any other order would hand a request the
    // wrong reply.
    void grant_then(ScriptedReply upload, ScriptedReply release) {
        // The upload URL leads back to this server under /r2/obj, with a query string so that a
        // test can see it arrive unchanged.
        server.reply_next({200, {}, R"({"upload_url":")" + server.url() +
                                        R"(/r2/obj?X-Sig=abc","object_key":"k/f","public_url":"https://cdn.example/f","expires_in_secs":600})"});
        server.reply_next(std::move(upload));
        server.reply_next(std::move(release));
    }
    // The "sha256" here is not the file's real hash, and the runs still succeed, so these tests do
    // not depend on the client comparing it.
    static std::string release_answer(const std::string& filename, int size) {
        return R"({"platform":"windows","version":"1.2.0","filename":")" + filename + R"(","size":)" +
               std::to_string(size) + R"(,"sha256":"x","url":"https://cdn.example/f","published_at":1})";
    }

    // Declared before verbs, so the server is still up when the run's own state is destroyed.
    ApiServer server;
    VerbRun verbs;
};

TEST_F(Publishing, AFileIsHashedUploadedWithoutTheTokenAndThenRegistered) {
    // The file lies in a subfolder to show that only its last path component, f.bin, is sent as
    // the filename.
    const std::string path = build("builds/f.bin", "hello");
    grant_then({200}, {200, {}, release_answer("f.bin", 5)});
    // The platform is given in capitals and must reach the request paths as "windows".
    const ChildResult r = verbs.run({"publish-client", "WINDOWS", path, "--version", "1.2.0", "--notes", "Faster"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Uploading f.bin (5 bytes) directly to R2...\n"
              "Published client windows 1.2.0 (f.bin, 5 bytes)\n"
              "Download: " + server.url() + "/download/windows\n"
              "Direct:   https://cdn.example/f\n");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // The grant and the release must describe the same file, so both bodies are built from this
    // one string. The hash is SHA-256 of "hello", and the comparison is on text, so the order of
    // the keys matters as well.
    const std::string fields =
        R"("version":"1.2.0","filename":"f.bin","size":5,"sha256":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824","notes":"Faster")";
    EXPECT_EQ(seen[0].path, "/api/v1/clients/windows/upload");
    EXPECT_EQ(seen[0].body, "{" + fields + "}");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[1].path, "/r2/obj");
    EXPECT_EQ(seen[1].query, "X-Sig=abc");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(seen[1].header("Content-Length"), "5");
    // The presigned URL carries its own permission in the query. The session token belongs to the
    // API server and must not go to the storage host.
    EXPECT_EQ(seen[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(seen[1].body, "hello");
    EXPECT_EQ(seen[2].path, "/api/v1/clients/windows/release");
    // The release repeats the grant's fields and adds the object key and public URL exactly as the
    // grant returned them.
    EXPECT_EQ(seen[2].body, "{" + fields + R"(,"object_key":"k/f","public_url":"https://cdn.example/f"})");
    EXPECT_EQ(seen[2].header("Authorization"), "Bearer session-1");
}

TEST_F(Publishing, AnEmptyFileIsTheHashOfNothing) {
    // A file of no bytes still goes through all three steps, with an explicit Content-Length of 0.
    // Leaving out --notes sends null rather than dropping the key.
    const std::string path = build("empty.exe", "");
    grant_then({200}, {200, {}, release_answer("empty.exe", 0)});
    const ChildResult r = verbs.run({"publish-client", "windows", path, "--version", "1.2.0"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body,
              R"({"version":"1.2.0","filename":"empty.exe","size":0,"sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","notes":null})");
    EXPECT_EQ(seen[1].header("Content-Length"), "0");
    EXPECT_EQ(seen[1].body, "");
}

TEST_F(Publishing, AnExternalLinkIsRegisteredAndAnyFileIgnored) {
    server.reply({200, {}, R"({"platform":"ios","version":"1.2.0","filename":"morvic-ios-1.2.0","size":0,"sha256":"",)"
                           R"("url":"https://apps.example/x","published_at":1})"});
    // The named file does not exist, which would stop the run if it were opened. With --url there
    // is no grant and no PUT, just the release request.
    const ChildResult r =
        verbs.run({"publish-client", "IOS", "no-such-file", "--url", "https://apps.example/x", "--version", " 1.2.0 "});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Published client ios 1.2.0\nDownload: " + server.url() + "/download/ios\nDirect:   https://apps.example/x\n");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/v1/clients/ios/release");
    // With no file to name, the filename is put together from the lower-cased platform and the
    // trimmed version: "IOS" and " 1.2.0 " give morvic-ios-1.2.0.
    EXPECT_EQ(seen[0].body,
              R"({"version":"1.2.0","filename":"morvic-ios-1.2.0","size":0,"sha256":"","notes":null,"object_key":"","public_url":"https://apps.example/x"})");
}

TEST_F(Publishing, ARefusedUploadKeepsItsLineAndRegistersNothing) {
    const std::string path = build("f.bin", "hello");
    // The release answer is queued but must stay unused, since the run stops at the 403.
    grant_then({403, {}, "denied", "text/plain"}, {200, {}, release_answer("f.bin", 5)});
    const ChildResult r = verbs.run({"publish-client", "windows", path, "--version", "1.2.0"});
    EXPECT_EQ(r.status, 1);
    // The progress line is printed before the PUT, so it stays on stdout although the upload
    // fails.
    EXPECT_EQ(r.out, "Uploading f.bin (5 bytes) directly to R2...\n");
    EXPECT_EQ(r.err, "publish-client error: R2 upload failed (HTTP 403): denied\n");
    EXPECT_EQ(server.requests().size(), 2u) << "no release request";
}

TEST_F(Publishing, AnUnreachableStorageIsAnUploadFailure) {
    std::string gone;
    {
        // The inner block ends this server before the verb runs, leaving a well-formed URL at
        // which nothing answers.
        ApiServer stopped;
        gone = stopped.url();
    }
    const std::string path = build("f.bin", "hello");
    server.reply_next({200, {}, R"({"upload_url":")" + gone + R"(/x","object_key":"k","public_url":"p","expires_in_secs":1})"});
    const ChildResult r = verbs.run({"publish-client", "windows", path, "--version", "1.2.0"});
    EXPECT_EQ(r.status, 1);
    // Only the start is compared, because the rest is the connection error's own wording.
    EXPECT_TRUE(r.err.starts_with("publish-client error: R2 upload failed: ")) << r.err;
    EXPECT_EQ(r.out, "Uploading f.bin (5 bytes) directly to R2...\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Publishing, ARefusedGrantPrintsNothing) {
    const std::string path = build("f.bin", "hello");
    server.reply({400, {}, R"({"error":"Unknown platform"})"});
    // The client does not judge the platform name itself: "beos" is sent to the server, whose
    // error text is shown. The upload line needs a grant first, so stdout stays empty.
    const ChildResult r = verbs.run({"publish-client", "beos", path, "--version", "1.2.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "publish-client error: Unknown platform\n");
}

}  // namespace publish_client_cases
