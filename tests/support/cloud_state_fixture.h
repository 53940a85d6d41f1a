#pragma once
// One cloud state per test with nothing of the user's around it: private HOME and XDG
// folders (so a private secret store), none of the cloud variables, its own saves folder, a
// recording loopback server and a clock that only the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "api_server.h"
#include "cloud_jobs_settled.h"
#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"
#include "private_home.h"
#include "scoped_env.h"

// The answers of a full refresh after its health check, in request order.
inline constexpr const char* kHealthJson = R"({"status":"ok","protocol_version":24})";
inline constexpr const char* kProjectsJson =
    R"([{"id":"p1","name":"Racer","owner":{"id":"a1","username":"ada"},"role":"owner"}])";
inline constexpr const char* kAuthStatusJson =
    R"({"limited":false,"online":true,"can_release":true,"terms":{"current":"t2","accepted":"t1"},)"
    R"("recommend_filters":{"exclude_liked_hidden":true,"exclude_hated_liked":false,"taste_boost":true}})";
inline constexpr const char* kFriendsJson = R"({"friends":[],"waiting_on_me":[],"waiting_on_others":[],"children":[]})";
inline constexpr const char* kSessionJson = R"({"token":"tok-fresh","account":{"id":"a1","username":"ada"},"expires_at":9})";
inline constexpr const char* kMeJson = R"({"id":"a1","username":"ada"})";

// The path of each request of a full refresh, in order.
inline const std::vector<std::string> kRefreshPaths = {
    "/api/v1/health",     "/api/v1/projects",        "/api/v1/mods",  "/api/v1/namespaces", "/api/v1/auth/status",
    "/api/v1/family",     "/api/v1/friends",         "/api/v1/groups", "/api/v1/publish-requests",
    "/api/v1/blocks"};

inline void queue_refresh(ApiServer& api, ScriptedReply health = {200, {}, kHealthJson}) {
    api.reply_next(std::move(health));
    for (const char* body : {kProjectsJson, "[]", R"(["ada"])", kAuthStatusJson, "[]", kFriendsJson,
                             R"([{"id":"g1","name":"Class","owner":{"id":"a1","username":"ada"},"members":[],"invited":[],"waiting_on_me":[]}])", "[]",
                             R"([{"id":"b1","username":"bully"}])"})
        api.reply_next({200, {}, body});
}

inline std::vector<std::string> paths_of(const std::vector<SeenRequest>& seen) {
    std::vector<std::string> out;
    for (const SeenRequest& request : seen) out.push_back(request.path);
    return out;
}

// "METHOD path?query body", the query and the body only when sent.
inline std::string request_line(const SeenRequest& seen) {
    std::string line = seen.method + " " + seen.path;
    if (seen.query) line += "?" + *seen.query;
    if (!seen.body.empty()) line += " " + seen.body;
    return line;
}

class CloudStateTest : public ::testing::Test {
protected:
    static inline cloud::Instant clock_now{std::chrono::hours(1)};
    static cloud::Instant test_now() { return clock_now; }

    // A state as constructed now (the variables read), on the clock of the test.
    static cloud::CloudState fresh() {
        cloud::CloudState state;
        state.now = &test_now;
        return state;
    }
    // A configured state on the test server.
    cloud::CloudState on_server(const std::string& url) {
        cloud::CloudState state = fresh();
        state.server = url;
        state.load_config(saves);
        return state;
    }

    // Signed in as "ada" on the test server.
    cloud::CloudState signed_in() {
        cloud::CloudState state = on_server(api.url());
        state.token = "tok";
        state.account = protocol::Account{"a1", "ada"};
        return state;
    }

    // Polls until no job is in flight (the events applied and their follow-ups done).
    bool settle(cloud::CloudState& state) { return cloud_jobs_settled(state, saves); }

    PrivateHome home;
    ScopedEnv server_variable{"MORVIC_SERVER_URL", std::nullopt};
    ScopedEnv screenshot_variable{"MORVIC_SCREENSHOT", std::nullopt};
    ScopedEnv sharing_variable{"MORVIC_SHARING", std::nullopt};
    std::filesystem::path saves = home.folder() / "saves";
    ApiServer api;
};
