// The one-job rule: a job in flight, one queue slot behind a background job, the poll that
// applies events and starts the queued job, and the session re-check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "silent_server.h"

using testing::IsEmpty;

namespace {

// A job that waits for the test to let it go, then answers Installed with its name.
class GatedJobs {
public:
    // The returned job keeps a pointer to this object, so the object must outlive every job made
    // from it. The wait takes place on the job's own thread; a test has to call release before it
    // settles the state, or settle would wait for a job that cannot end.
    cloud::CloudJob job(std::string name) {
        return [this, name = std::move(name)](cloud::api::CloudClient) {
            gate_.wait();
            ran_.push_back(name);
            return cloud::CloudEvent::Installed{name};
        };
    }
    // May be called once per object, since a promise throws when its value is set again. Jobs that
    // reach the gate later pass straight through.
    void release() { released_.set_value(); }
    // Only read once the jobs are done.
    const std::vector<std::string>& ran() const { return ran_; }

private:
    // Must be declared before gate_, whose initialiser takes the future from it; members are
    // initialised in order of declaration.
    std::promise<void> released_;
    // A shared future, because several jobs may wait at the same gate, while get_future can be
    // called once only.
    std::shared_future<void> gate_ = released_.get_future().share();
    std::vector<std::string> ran_;  // one job runs at a time
};

// A job without a gate. Its name ends up in installed_slot, which tells the tests whose answer was
// applied last.
cloud::CloudJob answering(std::string name) {
    return [name = std::move(name)](cloud::api::CloudClient) { return cloud::CloudEvent::Installed{name}; };
}

class CloudJobs : public CloudStateTest {
protected:
    // The deadline holds for the whole process, and one test lowers it to 300 ms. Later tests
    // would fail on slow answers if it were not put back.
    void TearDown() override { cloud::api::set_request_deadline_for_tests(std::chrono::seconds(30)); }
};

}  // namespace

TEST_F(CloudJobs, OfTwoForegroundStartsOnlyTheFirstRuns) {
    cloud::CloudState state = on_server(api.url());
    GatedJobs gated;
    state.start_job(gated.job("first"));
    EXPECT_TRUE(state.busy());
    EXPECT_EQ(state.status, cloud::kWorkingText);
    // The gate is still closed, so the first job is certain to be in flight here and the outcome
    // does not depend on timing.
    state.start_job(gated.job("second"));
    EXPECT_FALSE(state.queued_job) << "nothing waits behind a foreground job";
    gated.release();
    ASSERT_TRUE(settle(state));
    // The list of jobs that ran shows more than installed_slot does: a second job that ran and had
    // its answer dropped would still appear here.
    EXPECT_EQ(gated.ran(), std::vector<std::string>{"first"});
    EXPECT_EQ(state.installed_slot, std::filesystem::path("first"));
}

TEST_F(CloudJobs, BehindABackgroundJobOneWaitsAndAThirdIsDropped) {
    cloud::CloudState state = on_server(api.url());
    state.status = "before";
    GatedJobs gated;
    state.start_background_job(gated.job("background"));
    EXPECT_TRUE(state.job);
    EXPECT_TRUE(state.job_is_background);
    EXPECT_EQ(state.status, "before") << "a background job leaves the status alone";
    // This one takes the single queue slot; the next two find it occupied and are dropped,
    // whichever kind they are.
    state.start_job(answering("queued"));
    state.start_job(answering("third"));
    state.start_background_job(answering("another background"));
    // Shows merely that the slot is taken. Which job holds it becomes clear at the end, when
    // "queued" is installed.
    EXPECT_TRUE(state.queued_job);

    gated.release();
    // The background job's event is applied first, then the queued one starts in the same poll.
    while (state.job && state.job_is_background) state.poll(saves);
    // The loop above ends with the poll that replaced the background job, so the first answer is
    // applied while the second job is just starting.
    EXPECT_EQ(state.installed_slot, std::filesystem::path("background"));
    EXPECT_TRUE(state.busy()) << "the queued job runs in the foreground";
    EXPECT_EQ(state.status, cloud::kWorkingText);
    EXPECT_FALSE(state.queued_job);
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.installed_slot, std::filesystem::path("queued"));
    EXPECT_EQ(gated.ran(), std::vector<std::string>{"background"});
}

TEST_F(CloudJobs, ARefreshStartedByAnEventGoesBeforeTheQueuedJob) {
    cloud::CloudState state = on_server(api.url());
    state.token = "tok";
    // Lines up the server's answers for the refresh that a notice sets off. The test's own jobs
    // send no requests, so the recorded paths are the refresh alone.
    queue_refresh(api);
    state.start_background_job([](cloud::api::CloudClient) { return cloud::CloudEvent::Notice{"Reported"}; });
    state.start_job(answering("queued"));
    while (state.job && state.job_is_background) state.poll(saves);
    // Applying the notice fills the job slot with the refresh. When the same poll turns to the
    // queue, the slot is taken again, so the user's job waits one round longer.
    EXPECT_TRUE(state.busy()) << "the notice's refresh runs now";
    EXPECT_TRUE(state.queued_job) << "and the queued job still waits";
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.installed_slot, std::filesystem::path("queued"));
    EXPECT_EQ(paths_of(api.requests()), kRefreshPaths);
    EXPECT_TRUE(state.lists_loaded);
}

TEST_F(CloudJobs, AJobEndingWithoutAnEventIsAStoppedTask) {
    cloud::CloudState state = on_server(api.url());
    // The exception does not reach the thread that polls. It is turned into a fixed text, and its
    // own message "broken" is not shown.
    state.start_job([](cloud::api::CloudClient) -> cloud::CloudEvent { throw std::runtime_error("broken"); });
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "Connection task stopped");
    EXPECT_EQ(state.error, "Connection task stopped");
    EXPECT_FALSE(state.job_is_background);
    state.start_job(answering("next"));
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.installed_slot, std::filesystem::path("next")) << "the machinery is idle again";
}

TEST_F(CloudJobs, AQueuedJobMeetingARefusedServerNeverRuns) {
    cloud::CloudState state = on_server(api.url());
    GatedJobs gated;
    state.start_background_job(gated.job("background"));
    // Atomic because the job would write it on its own thread. It is captured by reference, so it
    // has to live until settle has finished the job.
    std::atomic<bool> ran = false;
    state.start_job([&ran](cloud::api::CloudClient) {
        ran = true;
        return cloud::CloudEvent::Saved{};
    });
    // The job was accepted while the server was still good. The address is checked again when a
    // queued job starts, and a refusal there empties the slot instead of leaving the job to be
    // tried at each poll.
    state.server = "nonsense";
    gated.release();
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "Enter a full server URL");
    EXPECT_FALSE(state.queued_job);
    EXPECT_FALSE(ran);
}

// An answer for a server or a session the state has left is dropped: the old server's account
// never lands in the new server's state, cloud.json is not rewritten, the new server gets
// nothing, and the job queued for the old session never runs.
TEST_F(CloudJobs, AnAnswerForAServerOrSessionLeftMidJobIsDropped) {
    // A second recording server, so that a request sent to the wrong side would be seen. The
    // standing answer on the first would sign the account in if a check were let through.
    ApiServer other;
    api.reply({200, {}, kMeJson});
    // Both ways of leaving share one signature so that one loop can run them; forgetting the
    // session has no use for the address.
    const std::vector<std::pair<const char*, void (*)(cloud::CloudState&, const std::string&)>> leaving = {
        {"server switched", [](cloud::CloudState& s, const std::string& url) { s.switch_server(url); }},
        {"session forgotten", [](cloud::CloudState& s, const std::string&) { s.forget_session(); }},
    };
    for (const auto& [name, leave] : leaving) {
        SCOPED_TRACE(name);
        cloud::CloudState state = on_server(api.url());
        state.token = "tok-old";
        GatedJobs gated;
        state.start_background_job(gated.job("background"));
        state.start_job(cloud::job_check_session());
        ASSERT_TRUE(state.queued_job);
        // Left while the first job is held at the gate and the second one waits, so one call has
        // to deal with both.
        leave(state, other.url());
        gated.release();
        ASSERT_TRUE(settle(state));
        // The gated job did run and did answer; its event is thrown away because the server or
        // session it started with is no longer the current one.
        EXPECT_FALSE(state.installed_slot) << "the answer was dropped";
        EXPECT_FALSE(state.account);
        EXPECT_FALSE(std::filesystem::exists(saves / "cloud.json"));
        EXPECT_TRUE(api.requests().empty()) << "the queued check never ran";
        EXPECT_TRUE(other.requests().empty());
    }

    cloud::CloudState state = on_server(api.url());
    state.token = "tok-old";
    state.start_job(cloud::job_check_session());
    // Here the check itself is already running. Its client was made at the start with the old
    // address and token, so the switch cannot redirect it; what can still be stopped is the use of
    // its answer.
    state.switch_server(other.url());
    ASSERT_TRUE(settle(state));
    ASSERT_EQ(api.requests().size(), 1u) << "the check went out before the switch";
    EXPECT_EQ(api.requests()[0].header("Authorization"), "Bearer tok-old");
    EXPECT_FALSE(state.account) << "its late answer is dropped";
    EXPECT_FALSE(std::filesystem::exists(saves / "cloud.json"));
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(CloudJobs, AnUnconfirmedSessionIsCheckedAgainTenSecondsAfterAFailure) {
    SilentServer silent;  // the re-check hangs until its deadline, so it is seen running
    cloud::api::set_request_deadline_for_tests(std::chrono::milliseconds(300));
    cloud::CloudState state = on_server(silent.url());
    state.token = "tok";
    // Hands the failure straight to the state instead of running a job. The last argument marks it
    // as a foreground one, which is why it may set the status and the error.
    state.apply_event(saves, cloud::CloudEvent::Failed{"Could not connect: refused"}, false);
    ASSERT_TRUE(state.reconnect_at);
    EXPECT_EQ(*state.reconnect_at, clock_now + std::chrono::seconds(10));
    // The raw connection text is replaced by a sentence for the user.
    EXPECT_EQ(state.status, "Could not reach the server. Check your internet connection and try again.");

    clock_now += std::chrono::seconds(9);
    state.poll(saves);
    EXPECT_FALSE(state.job) << "not yet due";
    // 9 + 1 seconds reaches the deadline exactly, and that already counts as due.
    clock_now += std::chrono::seconds(1);
    state.status = "shown";
    state.poll(saves);
    EXPECT_TRUE(state.job);
    EXPECT_TRUE(state.job_is_background);
    // Starting the check clears the deadline, so the following polls do not ask for another one
    // while it runs.
    EXPECT_FALSE(state.reconnect_at);
    EXPECT_EQ(state.status, "shown");
    state.start_job(answering("user action"));
    EXPECT_TRUE(state.queued_job) << "a user action waits behind the re-check";
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.installed_slot, std::filesystem::path("user action"));
    // The test clock has not moved since the check began, so the new deadline is again ten seconds
    // from the same moment.
    EXPECT_EQ(state.reconnect_at, clock_now + std::chrono::seconds(10)) << "the failed re-check armed it again";
    EXPECT_EQ(state.error, "Could not reach the server. Check your internet connection and try again.")
        << "from the first, foreground failure";
}

TEST_F(CloudJobs, PollingWhileIdleChangesNothing) {
    cloud::CloudState state = on_server(api.url());
    state.status = "kept";
    // Having a token does not lead to a check by itself; poll acts when a deadline has been armed.
    state.token = "tok";  // kept but no deadline armed
    state.poll(saves);
    EXPECT_FALSE(state.job);
    EXPECT_EQ(state.status, "kept");
    EXPECT_THAT(api.requests(), IsEmpty());
}
