// The save sync and the update check against the recording server, on the test's clock.
#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <thread>

#include "cloud_state_fixture.h"
#include "base/files.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/saves.h"
#include "sys/log.h"

namespace {

using namespace std::chrono_literals;

// Drives the save sync and the update check one frame at a time and judges them by the recorded
// requests, the save files and the fields of the state. A test queues the server's reply, calls
// sync_saves or check_client_update to start a job, then polls the same method until the job is
// gone, because that poll is what takes the answer. Deadlines are compared with clock_now, which
// moves when a test adds to it; the real sleeps leave it alone. The saves folder, the server and
// that clock are shared through the fixture.
class SideServices : public CloudStateTest {
protected:
    // Frames of the save sync until its answer is taken.
    void finish_sync(cloud::CloudState& state) {
        // The bound of 2000 rounds of at least 1 ms makes a stuck job fail the test after some
        // seconds instead of hanging it. Passing false reports no new save, so polling does not
        // push the deadline back.
        for (int i = 0; i < 2000 && state.save_sync_job; ++i) {
            std::this_thread::sleep_for(1ms);
            state.sync_saves(saves, false);
        }
        ASSERT_FALSE(state.save_sync_job);
    }
    void finish_check(cloud::CloudState& state) {
        for (int i = 0; i < 2000 && state.client_update_job; ++i) {
            std::this_thread::sleep_for(1ms);
            state.check_client_update();
        }
        ASSERT_FALSE(state.client_update_job);
    }
    // One save of the racer's "lap", as the save script function makes it.
    void save_lap(const std::string& value) {
        ASSERT_TRUE(engine::world::write_save_file(saves, engine::world::mod_save_path(saves, "racer"),
                                                   engine::world::save_file_text({{"lap", value}})));
        engine::world::mark_saves_changed(saves, "racer", {"lap"});
    }
    std::size_t sync_posts() {
        std::size_t count = 0;
        for (const SeenRequest& request : api.requests()) count += request.path == "/api/v1/saves/sync";
        return count;
    }
};

TEST_F(SideServices, TheFirstSyncOfASignInSendsEverythingAndMergesTheAccountsSaves) {
    cloud::CloudState state = signed_in();
    api.reply_next({200, {}, R"({"entries":[{"mod_id":"racer","key":"lap","value":"7","updated_at":5}]})"});
    state.sync_saves(saves, false);
    finish_sync(state);
    const auto seen = api.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/v1/saves/sync");
    // The folder holds no saves yet, but the request still goes out with an empty list, because
    // its answer is what brings the account's saves.
    EXPECT_EQ(seen[0].body, R"({"entries":[]})");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(engine::world::read_save_file(saves, engine::world::mod_save_path(saves, "racer")),
              (engine::world::SavePairs{{"lap", "7"}}));
    const engine::world::SaveSyncIndex index = engine::world::read_save_sync_index(saves);
    EXPECT_EQ(index.entries.at("racer").at("lap").time, 5);
    // A value taken from the server is not marked as changed, or the next sync would send it back.
    EXPECT_FALSE(index.entries.at("racer").at("lap").changed);
    EXPECT_EQ(state.save_sync_account, "a1");

    // Nothing waits: the next frames send nothing.
    state.sync_saves(saves, false);
    EXPECT_FALSE(state.save_sync_job);
    EXPECT_EQ(sync_posts(), 1u);

    // Another account is synced in full at once.
    state.account = protocol::Account{"a2", "bo"};
    api.reply_next({200, {}, R"({})"});
    state.sync_saves(saves, false);
    finish_sync(state);
    EXPECT_EQ(sync_posts(), 2u);
    EXPECT_EQ(state.save_sync_account, "a2");
}

TEST_F(SideServices, SignedOutSavingOnlyMovesTheDeadline) {
    cloud::CloudState state = on_server(api.url());
    save_lap("1");
    state.sync_saves(saves, true);
    EXPECT_EQ(state.save_sync_at, clock_now + 2s);
    // Ten seconds is well past the two-second deadline, so it is the missing sign-in that holds
    // the sync back, not the time.
    clock_now += 10s;
    state.sync_saves(saves, false);
    EXPECT_FALSE(state.save_sync_job);
    EXPECT_FALSE(state.save_sync_account);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(SideServices, ABurstOfSavesSyncsOnceTwoSecondsAfterTheLast) {
    cloud::CloudState state = signed_in();
    api.reply({200, {}, R"({"entries":[]})"});
    // The full sync after sign-in is done first; otherwise the first call in the loop would start
    // it at once and the burst would not be what is measured.
    state.sync_saves(saves, false);
    finish_sync(state);
    // Each save moves the deadline to two seconds after itself. With the loop starting at 0 ms,
    // the last save falls at 900 ms and the clock ends at 1,000 ms, so the deadline is 2,900 ms;
    // adding 1,899 ms stops at 2,899 and the final 1 ms reaches it.
    for (int i = 0; i < 10; ++i) {
        save_lap(std::to_string(i));
        state.sync_saves(saves, true);
        clock_now += 100ms;
    }
    clock_now += 1899ms;  // 1,999 ms after the last save
    state.sync_saves(saves, false);
    EXPECT_FALSE(state.save_sync_job);
    EXPECT_EQ(sync_posts(), 1u);
    clock_now += 1ms;
    state.sync_saves(saves, false);
    finish_sync(state);
    ASSERT_EQ(sync_posts(), 2u);
    EXPECT_THAT(api.requests()[1].body, testing::HasSubstr(R"("key":"lap","value":"9")"));
    clock_now += 1h;
    state.sync_saves(saves, false);
    EXPECT_EQ(sync_posts(), 2u);
}

TEST_F(SideServices, AFailedSyncIsLoggedAndRetriedOnlyWhileValuesWait) {
    cloud::CloudState state = signed_in();
    save_lap("1");
    api.reply({500, {}, R"({"error":"saves are resting"})"});
    // No save has set a deadline here: the sync starts because this account has not been synced
    // yet.
    state.sync_saves(saves, false);
    finish_sync(state);
    const auto lines = sys::recent_log_lines(8);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const sys::LogLine& line) {
        return line.text.starts_with("[cloud] save sync deferred: ") && line.text.find("saves are resting") != std::string::npos;
    }));
    // The retry is counted from the moment the failure is taken; 29 s later nothing may go out,
    // and at exactly 30 s it does.
    ASSERT_EQ(state.save_sync_at, clock_now + 30s);
    EXPECT_TRUE(engine::world::load_cloud_saves(saves)) << "the value still waits";

    clock_now += 29s;
    state.sync_saves(saves, false);
    EXPECT_EQ(sync_posts(), 1u);
    clock_now += 1s;
    api.reply({200, {}, R"({"entries":[{"mod_id":"racer","key":"lap","value":"1","updated_at":99999999999999}]})"});
    state.sync_saves(saves, false);
    finish_sync(state);
    EXPECT_EQ(sync_posts(), 2u);
    EXPECT_FALSE(engine::world::load_cloud_saves(saves));

    // Nothing waits: a failure schedules no retry.
    api.reply({500, {}, R"({"error":"down"})"});
    state.account = protocol::Account{"a2", "bo"};
    state.sync_saves(saves, false);
    finish_sync(state);
    EXPECT_FALSE(state.save_sync_at);
}

// The answer is merged on the sync's worker, which waits for a script call that holds saves
// open: the call's value and the account's both end up in the file.
TEST_F(SideServices, TheMergeWaitsForAScriptCallThatHoldsSavesOpen) {
    cloud::CloudState state = signed_in();
    save_lap("mine");
    api.reply({200, {}, R"({"entries":[{"mod_id":"racer","key":"best","value":"42","updated_at":5}]})"});
    const auto racer_save = engine::world::mod_save_path(saves, "racer");
    {
        // The test thread plays the script call by holding the mutex. The worker can still post
        // its request, but must not touch the files until this scope ends.
        std::unique_lock call(engine::world::saves_folder_mutex());
        state.sync_saves(saves, false);
        for (int i = 0; i < 2000 && sync_posts() == 0; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(sync_posts(), 1u);
        // The request has arrived, so this pause gives the worker time to merge too early, which
        // the next check would show.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(engine::world::read_save_file(saves, racer_save), (engine::world::SavePairs{{"lap", "mine"}}));
        EXPECT_TRUE(state.save_sync_job);
        ASSERT_TRUE(engine::world::write_save_file(saves, racer_save, engine::world::save_file_text({{"lap", "late"}})));
        engine::world::mark_saves_changed(saves, "racer", {"lap"});
    }
    finish_sync(state);
    EXPECT_EQ(engine::world::read_save_file(saves, racer_save), (engine::world::SavePairs{{"lap", "late"}, {"best", "42"}}));
    // The sync ended well, yet lap stays marked because the sent value was mine and not late;
    // clearing the mark would keep late from being sent.
    EXPECT_TRUE(engine::world::read_save_sync_index(saves).entries.at("racer").at("lap").changed);
}

TEST_F(SideServices, ServerAnswersOfAnyShapeMergeNothing) {
    // A list in place of the object, entries of the wrong type, an entry without its fields, text
    // that is not JSON, and a mod id that would lead out of the saves folder.
    for (const char* body : {"[]", R"({"entries":{}})", R"({"entries":[{"mod_id":"racer"}]})", "garbage",
                             R"({"entries":[{"mod_id":"../x","key":"k","value":"v","updated_at":1}]})"}) {
        cloud::CloudState state = signed_in();
        save_lap("mine");
        api.reply({200, {}, body});
        state.sync_saves(saves, false);
        finish_sync(state);
        EXPECT_EQ(engine::world::read_save_file(saves, engine::world::mod_save_path(saves, "racer")),
                  (engine::world::SavePairs{{"lap", "mine"}}))
            << body;
    }
}

TEST_F(SideServices, ADamagedSaveIndexLosesNoLocalSave) {
    const auto index = saves / "cloud_saves.json";
    const auto racer_save = engine::world::mod_save_path(saves, "racer");
    for (int damage = 0; damage < 3; ++damage) {
        cloud::CloudState state = signed_in();
        save_lap("mine");
        // Done after save_lap, which marks the key in the index: the record that lap waits is
        // lost, and the path is free for the link below.
        std::filesystem::remove(index);
        if (damage == 0) {
            ASSERT_TRUE(base::write_file_direct(index, R"({"entries":{"racer":{"lap":[1,true,3]}}})"));
        } else if (damage == 1) {
            ASSERT_TRUE(base::write_file_direct(index, std::string(3'000'000, '{')));
        } else {
            std::filesystem::create_symlink(saves / "nowhere.json", index);
        }
        api.reply({200, {}, R"({"entries":[{"mod_id":"racer","key":"lap","value":"old","updated_at":-5}]})"});
        state.sync_saves(saves, true);
        finish_sync(state);
        clock_now += 3s;
        state.sync_saves(saves, false);
        finish_sync(state);
        EXPECT_EQ(engine::world::read_save_file(saves, racer_save), (engine::world::SavePairs{{"lap", "mine"}})) << damage;
    }
}

TEST_F(SideServices, TheUpdateCheckAsksOnTheFirstFrameThenEverySixHours) {
    cloud::CloudState state = signed_in();
    // A failed check counts as a check: the next request still waits the full six hours.
    api.reply({500, {}, R"({"error":"no"})"});
    state.check_client_update();
    finish_check(state);
    auto seen = api.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/api/v1/clients/windows");
    EXPECT_FALSE(seen[0].header("Authorization")) << "the release list is asked for without the session";
    // Six hours are 21,600 s; this stops one second short, and the next step lands on the limit,
    // where the check is due.
    clock_now += 21599s;
    state.check_client_update();
    EXPECT_FALSE(state.client_update_job);
    clock_now += 1s;
    state.check_client_update();
    finish_check(state);
    EXPECT_EQ(api.requests().size(), 2u);
}

TEST_F(SideServices, OnlyANewerReleaseIsKept) {
    const auto release = [](const std::string& version) {
        return R"({"platform":"windows","version":")" + version +
               R"(","filename":"m.exe","size":1,"sha256":"s","url":"https://x","published_at":1})";
    };
    // The flag says whether a release is held afterwards. 0.4.0 and 0.3.9 are not newer and 0.4.1
    // is, even with spaces around it; a pre-release of 0.5.0 counts as newer too. Text that is no
    // version, an empty or failed answer and a release without its other fields leave nothing.
    const std::vector<std::pair<ScriptedReply, bool>> cases = {
        {{200, {}, release("0.4.0")}, false},     {{200, {}, release("0.3.9")}, false},
        {{200, {}, release(" 0.4.1 ")}, true},    {{200, {}, release("1.0.0")}, true},
        {{200, {}, release("0.5.0-beta")}, true}, {{200, {}, release("five")}, false},
        {{204, {}, ""}, false},                   {{502, {}, "{}"}, false},
        {{200, {}, R"({"version":"9.0.0"})"}, false},
    };
    for (const auto& [reply, kept] : cases) {
        cloud::CloudState state = signed_in();
        state.newer_client.emplace();  // an earlier answer
        state.newer_client->version = "0.9.0";
        api.reply(reply);
        state.check_client_update();
        finish_check(state);
        // Starting from a held 0.9.0 also shows that an answer without a newer release clears the
        // old one, rather than leaving it.
        EXPECT_EQ(state.newer_client.has_value(), kept) << reply.body;
        if (kept) {
            EXPECT_EQ(state.newer_client->filename, "m.exe");
        }
    }
}

TEST_F(SideServices, ARefusedServerStartsNothingAndIsTriedAgain) {
    cloud::CloudState state = signed_in();
    state.server = "ftp://nowhere";
    state.check_client_update();
    state.sync_saves(saves, false);
    // client_update_checked_at must stay empty, or the next check would be put off for six hours
    // although nothing was asked.
    EXPECT_FALSE(state.client_update_job || state.client_update_checked_at || state.save_sync_job);
    EXPECT_FALSE(state.save_sync_account) << "a full sync is tried again next frame";
}

}  // namespace
