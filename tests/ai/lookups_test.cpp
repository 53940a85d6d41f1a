// The credits and catalogue lookups against loopback servers started here: the two credit
// endpoints, failures that keep the old value, the time limit, the catalogue's id rules and
// a redirect that must not carry the key to another server.
#include "ai/lookups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "loopback_server.h"
#include "silent_server.h"

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Loopback servers give the lookups chosen statuses and bodies, and the tests check what is left
// in the credits cache or sent through the catalogue's channel. Credits go through a shared cache,
// which is cleared before a lookup and read back after it. The catalogue's base address and the
// time limits are shared settings too, so a test that changes them has to put them back for those
// that follow. Routes are registered before their server starts.
void answer(httplib::Server& server, const std::string& path, int status, std::string body) {
    server.Get(path, [status, body](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, "application/json");
    });
}

ai::CreditsState credits_after(const ai::CreditsLookup& lookup) {
    {
        // The inner block gives the lock back before fetch_credits runs, since that call fills the
        // cache this lock guards.
        std::lock_guard lock(ai::credits_cache().lock);
        // Clearing the state also clears checked_at, so a time found afterwards comes from this
        // lookup.
        ai::credits_cache().state = {};
    }
    ai::fetch_credits(lookup);
    std::lock_guard lock(ai::credits_cache().lock);
    return ai::credits_cache().state;
}

ai::ModelCatalog catalogue_from(const std::string& url) {
    ai::set_catalog_base_for_tests(url);
    auto [sender, receiver] = sys::make_channel<ai::ModelCatalog>();
    // The fetch runs on this thread, so its list is already waiting in the channel when the call
    // returns.
    ai::fetch_model_catalog(sender);
    ai::set_catalog_base_for_tests("");
    auto list = receiver.try_receive();
    EXPECT_TRUE(list) << "exactly one list is sent";
    EXPECT_FALSE(receiver.try_receive());
    return list.value_or(ai::ModelCatalog{"<none>"});
}

}  // namespace

TEST(AiCredits, TheCreditsOrTheKeyEndpointGiveTheRemainingDollars) {
    struct Case {
        std::string name;
        int credits_status;
        std::string credits, key;
        std::optional<double> started_with, dollars;
    };
    // The credits endpoint gives total minus usage, 10 - 5.5 = 4.5. If it fails, lacks a number or
    // sends too much, limit_remaining from the key endpoint is taken, and if that is no number
    // either, the value the lookup started with stays. The "too long" body is valid JSON with over
    // 2 MiB of padding, so a result of 4 and not 9 shows that its size ruled it out.
    const std::vector<Case> cases = {
        {"credits", 200, R"({"data":{"total_credits":10,"total_usage":5.5}})", R"({"data":{"limit_remaining":1}})", std::nullopt, 4.5},
        {"credits fail", 500, R"({"data":{"total_credits":10,"total_usage":5.5}})", R"({"data":{"limit_remaining":3}})", 9.0, 3.0},
        {"usage missing", 200, R"({"data":{"total_credits":10}})", R"({"data":{"limit_remaining":2.25}})", std::nullopt, 2.25},
        {"wrong types", 200, R"({"data":{"total_credits":"10","total_usage":1}})", R"({"data":[3]})", 7.0, 7.0},
        {"both fail", 401, "{}", "not json", 7.5, 7.5},
        {"null remaining", 404, "", R"({"data":{"limit_remaining":null}})", std::nullopt, std::nullopt},
        {"nested deep", 200, std::string(200000, '['), std::string(100000, '{'), 1.0, 1.0},
        {"too long", 200, R"({"data":{"total_credits":10,"total_usage":1},"pad":")" + std::string(2u << 20, 'x') + "\"}",
         R"({"data":{"limit_remaining":4}})", std::nullopt, 4.0},
    };
    for (const Case& c : cases) {
        LoopbackServer server;
        std::vector<std::string> seen;
        // The handlers run on the server's threads, so the list they add to needs a lock.
        std::mutex seen_lock;
        auto record = [&](const std::string& path, int status, std::string body) {
            // Path, status and body are captured by copy because the handler is called after
            // record has returned and its parameters are gone.
            server.server().Get(path, [&, path, status, body](const httplib::Request& request, httplib::Response& response) {
                {
                    std::lock_guard lock(seen_lock);
                    seen.push_back(path + " " + request.get_header_value("Authorization"));
                }
                response.status = status;
                response.set_content(body, "application/json");
            });
        };
        record("/api/v1/credits", c.credits_status, c.credits);
        record("/api/v1/key", 200, c.key);
        server.start();
        const auto before = std::chrono::steady_clock::now();
        const ai::CreditsState state = credits_after({server.url() + "/api/v1", "sk-or", c.started_with});
        EXPECT_EQ(state.dollars, c.dollars) << c.name;
        ASSERT_TRUE(state.checked_at) << c.name;
        EXPECT_GE(*state.checked_at, before) << c.name << ": the time is stamped even when nothing was learnt";
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], "/api/v1/credits Bearer sk-or") << c.name;
        // Only the first case is settled by the credits endpoint; each of the others must also ask
        // for the key's limit.
        EXPECT_EQ(seen.size(), c.name == "credits" ? 1u : 2u) << c.name;
    }
}

TEST(AiCredits, ASilentServerFailsAtTheLimit) {
    SilentServer silent;
    ai::set_lookup_limits_for_tests(700ms, 700ms);
    const auto start = std::chrono::steady_clock::now();
    const ai::CreditsState state = credits_after({silent.url(), "k", 2.0});
    const auto took = std::chrono::steady_clock::now() - start;
    // Put back before the checks, so the short limits don't reach later tests whatever the
    // outcome.
    ai::set_lookup_limits_for_tests(15s, 20s);
    EXPECT_EQ(state.dollars, 2.0);
    // Two limits of 700 ms make 1400; the bound is 100 ms lower to allow for timer slack.
    EXPECT_GE(took, 1300ms) << "two requests, each cut at the limit";
    EXPECT_LT(took, 5s);
}

TEST(AiCredits, AKeyNeverFollowsARedirect) {
    LoopbackServer elsewhere;
    std::atomic<int> reached{0};
    // Matches every path and offers a valid amount, so a followed redirect would show both in the
    // counter and as 5 dollars.
    elsewhere.server().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++reached;
        response.set_content(R"({"data":{"limit_remaining":5}})", "application/json");
    });
    elsewhere.start();
    LoopbackServer server;
    server.server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(elsewhere.url() + request.path, 302);
    });
    server.start();
    EXPECT_EQ(ai::authorized_get(server.url(), "sk-secret", "key"), std::nullopt);
    EXPECT_EQ(credits_after({server.url(), "sk-secret", std::nullopt}).dollars, std::nullopt);
    EXPECT_EQ(reached.load(), 0);
}

TEST(AiCatalogue, IdsAreListedInOrderAndFailuresGiveAnEmptyList) {
    LoopbackServer server;
    // Entries without an id, with a number as id or that are plain text are skipped, and the rest
    // keep their order.
    answer(server.server(), "/good/models", 200,
           R"({"data":[{"id":"a/one","name":"One"},{"name":"no id"},{"id":"b/three"},{"id":7},"text",{"id":"c/five"}]})");
    answer(server.server(), "/text/models", 200, "<html>not json</html>");
    answer(server.server(), "/object/models", 200, R"({"data":{"id":"x"}})");
    // The body is a valid list, so only the status can make this one fail.
    answer(server.server(), "/error/models", 503, R"({"data":[{"id":"x"}]})");
    // The byte 0xff is never valid in UTF-8, so the JSON parser refuses the whole body.
    answer(server.server(), "/binary/models", 200, std::string("{\"data\":[{\"id\":\"\xff\"}]}"));
    server.start();
    EXPECT_THAT(catalogue_from(server.url() + "/good"), ElementsAre("a/one", "b/three", "c/five"));
    for (const char* bad : {"/text", "/object", "/error", "/binary", "/missing"})
        EXPECT_THAT(catalogue_from(server.url() + bad), IsEmpty()) << bad;
    SilentServer silent;
    // The second limit is the catalogue's; the first keeps its usual 15 s.
    ai::set_lookup_limits_for_tests(15s, 500ms);
    EXPECT_THAT(catalogue_from(silent.url()), IsEmpty());
    ai::set_lookup_limits_for_tests(15s, 20s);
}

TEST(AiCatalogue, TheNamedThreadSendsOnceAndAsksForAFrame) {
    LoopbackServer server;
    answer(server.server(), "/models", 200, R"({"data":[{"id":"m"}]})");
    server.start();
    ai::set_catalog_base_for_tests(server.url());
    auto repaint = std::make_shared<ui::gui::RemoteRepaint>();
    auto receiver = ai::start_model_catalog(repaint);
    std::optional<ai::ModelCatalog> list;
    // The fetch runs on its own thread here, so the list is polled for, up to about 5 s.
    for (int i = 0; i < 500 && !list; ++i) {
        list = receiver.try_receive();
        std::this_thread::sleep_for(10ms);
    }
    ai::set_catalog_base_for_tests("");
    ASSERT_TRUE(list);
    EXPECT_THAT(*list, ElementsAre("m"));
    bool asked = false;
    // Polled separately because the request for a frame may come a little after the list.
    for (int i = 0; i < 100 && !asked; ++i) {
        asked = repaint->take();
        if (!asked) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(asked);
}
