#include "editor/test_run.h"

#include <exception>
#include <mutex>

#include "sys/named_thread.h"

namespace editor::tests_panel {

// At most one report; `closed` once the worker has let go of its side, report or not.
struct ReportMailbox {
    std::mutex lock;
    std::optional<scripting::TestRun> report;
    bool closed = false;
};

namespace {

// Closes the mailbox however the worker's body ends.
class SendingEnd {
public:
    explicit SendingEnd(std::shared_ptr<ReportMailbox> mailbox) : mailbox_(std::move(mailbox)) {}
    SendingEnd(SendingEnd&&) = default;
    ~SendingEnd() {
        if (!mailbox_) return;
        std::lock_guard hold(mailbox_->lock);
        mailbox_->closed = true;
    }
    void send(scripting::TestRun report) {
        std::lock_guard hold(mailbox_->lock);
        mailbox_->report = std::move(report);
    }

private:
    std::shared_ptr<ReportMailbox> mailbox_;
};

// The worker's body. A fault of the runner ends it without a report, never the process; the
// panel then hears that the run stopped unexpectedly.
void test_worker(SendingEnd sender, const scripting::TestTarget& target, const std::optional<std::string>& test,
                 const std::atomic<bool>& stop, const TestRunner& runner) {
    try {
        sender.send(runner(target, test, stop));
    } catch (...) {
    }
}

}  // namespace

void spawn_test_run(std::optional<TestRun>& slot, scripting::TestTarget target, std::optional<std::string> test,
                    TestRunner runner) {
    stop_test_run(slot);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto mailbox = std::make_shared<ReportMailbox>();
    slot = TestRun{target.name, stop, mailbox};
    const base::Status started = sys::start_named_thread(
        "mod tests", [sender = std::make_shared<SendingEnd>(mailbox), target = std::move(target),
                      test = std::move(test), stop, runner = std::move(runner)]() mutable {
            test_worker(std::move(*sender), target, test, *stop, runner);
        });
    if (!started) slot.reset();
}

void stop_test_run(std::optional<TestRun>& slot) {
    if (!slot) return;
    slot->stop->store(true);
    slot.reset();
}

std::optional<scripting::TestRun> poll_test_run(std::optional<TestRun>& slot) {
    if (!slot) return std::nullopt;
    std::optional<scripting::TestRun> report;
    {
        std::lock_guard hold(slot->mailbox->lock);
        if (slot->mailbox->report) report = std::move(slot->mailbox->report);
        else if (!slot->mailbox->closed) return std::nullopt;
    }
    if (!report) report = scripting::TestRun{slot->mod_name, {}, "the test run stopped unexpectedly", 0, false};
    slot.reset();
    return report;
}

}  // namespace editor::tests_panel
