// The shared session and cover downloads: the counter moves only on a real change of the
// published pair, and each kind of answer becomes an image, no cover, or a failure.
#include "cloud/cover.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "api_server.h"

namespace {

// Folds the kind and, for an image, its size into one text, so a single EXPECT_EQ covers both. The
// image bytes themselves are not compared.
std::string kind_name(const cloud::CoverFetch& fetch) {
    switch (fetch.kind) {
        case cloud::CoverFetch::Image: return fmt::format("image of {} bytes", fetch.bytes.size());
        case cloud::CoverFetch::NoCover: return "no cover";
        case cloud::CoverFetch::Failed: return "failed";
    }
    // Reached only when kind holds none of the three values. The text matches no expectation, so
    // such a fetch fails the test.
    return "?";
}

}  // namespace

// First in this executable: nothing has been published yet.
TEST(Cover, NothingPublishedFails) {
    // The zero holds only while no test in this process has published. Later tests take a starting
    // value and compare differences.
    EXPECT_EQ(cloud::session_generation(), 0u);
    EXPECT_EQ(kind_name(cloud::fetch_revision_cover("p", "r")), "failed");
}

TEST(Cover, TheCounterMovesOnlyWhenThePairChanges) {
    ApiServer server;
    cloud::set_shared_session(server.url(), "tok");
    // Read after the first publication, so the steps do not depend on how often earlier tests
    // moved the counter.
    const auto start = cloud::session_generation();
    struct Step {
        std::string server;
        std::optional<std::string> token;
        std::uint64_t raised_by;  // counted from the start
    };
    std::string upper = server.url();
    // toupper is undefined for negative values, hence the cast to unsigned char before the call.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The steps build on each other, and raised_by is a running total. A slash at the end or other
    // letter case is the same server. Dropping the token gives 1, repeating that stays at 1, and
    // bringing "tok" back gives 2, because only the pair last held is compared.
    const Step steps[] = {
        {server.url(), "tok", 0},
        {server.url() + "/", "tok", 0},
        {upper, "tok", 0},
        {server.url(), std::nullopt, 1},
        {server.url(), std::nullopt, 1},
        {server.url(), "tok", 2},
        {server.url(), "other", 3},
        {"http://example.test", "other", 3},  // refused: the slot keeps its pair
        {"not a url", std::nullopt, 3},
    };
    for (const Step& step : steps) {
        cloud::set_shared_session(step.server, step.token);
        EXPECT_EQ(cloud::session_generation() - start, step.raised_by) << step.server;
    }
    // The fetch must still go to this server with the token "other", the last accepted pair,
    // although two refused addresses were offered after it.
    server.reply({200, {}, "img"});
    EXPECT_EQ(kind_name(cloud::fetch_revision_cover("p", "r")), "image of 3 bytes");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer other") << "the refused server changed nothing";
}

TEST(Cover, EachAnswerBecomesImageNoCoverOrFailure) {
    ApiServer server;
    cloud::set_shared_session(server.url(), "tok");
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string expected;
    };
    // 5u << 20 is 5 * 1,048,576 = 5,242,880 bytes. The case below passes only if kMaxCoverBytes is
    // that same number, and it shows that a body exactly at the limit is still an image.
    const std::string five_mib(5u << 20, 'c');
    // The status is weighed before the body: the 404 and the 500 both carry text, yet give no
    // cover and a failure. The 302 is judged by its body like a 200, so "moved" counts as 5 bytes.
    // The body that breaks off must fail and not pass as a shorter image.
    const Case cases[] = {
        {"a picture", {200, {}, "\x89PNG", "image/png"}, "image of 4 bytes"},
        {"404", {404, {}, R"({"error":"none"})"}, "no cover"},
        {"an empty 200", {200}, "no cover"},
        {"204", {204}, "no cover"},
        {"401", {401}, "failed"},
        {"500", {500, {}, "<html></html>", "text/html"}, "failed"},
        {"5 MiB", {200, {}, five_mib, "image/png"}, fmt::format("image of {} bytes", cloud::kMaxCoverBytes)},
        {"a 302 with a body, not followed", {302, {{"Location", "/elsewhere"}}, "moved", "text/plain"}, "image of 5 bytes"},
        {"an empty 302", {302, {{"Location", "/elsewhere"}}}, "no cover"},
        {"a body that breaks off", {200, {}, "abcdef", "image/png", 0, 3, {}, false, true}, "failed"},
    };
    for (const Case& c : cases) {
        server.reply(c.reply);
        EXPECT_EQ(kind_name(cloud::fetch_revision_cover("p1", "r1")), c.expected) << c.name;
    }
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), std::size(cases)) << "redirects are not followed";
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/api/v1/projects/p1/revisions/r1/cover");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].header("Content-Type"), std::nullopt);
}

TEST(Cover, IdsStayInTheirSegmentsAndNoTokenSendsNoAuthorization) {
    ApiServer server;
    // Queued before the two fetches with an empty id. They send nothing, so the reply is still
    // there for the third.
    server.reply({200, {}, "img"});
    cloud::set_shared_session(server.url(), std::nullopt);
    EXPECT_EQ(kind_name(cloud::fetch_revision_cover("", "r")), "failed");
    EXPECT_EQ(kind_name(cloud::fetch_revision_cover("p", "")), "failed");
    EXPECT_TRUE(server.requests().empty()) << "an empty id sends nothing";
    EXPECT_EQ(kind_name(cloud::fetch_revision_cover("a/../b", "c?d#e")), "image of 3 bytes");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Each id is escaped as one path segment: "/" becomes %2F, "." %2E, "?" %3F and "#" %23.
    // Unescaped, the first id would add segments and the second would end the path early.
    EXPECT_EQ(seen[0].path, "/api/v1/projects/a%2F%2E%2E%2Fb/revisions/c%3Fd%23e/cover");
    EXPECT_EQ(seen[0].query, std::nullopt);
    EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
}
