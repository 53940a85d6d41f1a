#pragma once
// One test run of one mod on a thread of its own ("mod tests"), so a run that takes seconds
// never stalls a frame. The panel keeps the run in flight; the worker holds its share of the
// stop flag and the sending side of a one-report mailbox. Nothing here waits or joins: a stopped
// worker ends at its next test boundary and its report goes nowhere.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scripting/modtest.h"

namespace editor::tests_panel {

struct ReportMailbox;

// The run in flight.
struct TestRun {
    std::string mod_name;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<ReportMailbox> mailbox;  // the receiving end
};

// What a worker runs; the test runner unless a test hands in another.
using TestRunner = std::function<scripting::TestRun(const scripting::TestTarget&, const std::optional<std::string>&,
                                                    const std::atomic<bool>&)>;

// Stops the run in the slot, then starts one of `target`: all tests, or the one named. When no
// thread can be started the slot stays empty and nothing is reported.
void spawn_test_run(std::optional<TestRun>& slot, scripting::TestTarget target, std::optional<std::string> test,
                    TestRunner runner = scripting::run_tests);
// Asks the worker to stop and forgets the run at once.
void stop_test_run(std::optional<TestRun>& slot);
// The finished report, without waiting; a worker that ended without one gives a report with
// the error "the test run stopped unexpectedly".
std::optional<scripting::TestRun> poll_test_run(std::optional<TestRun>& slot);

}  // namespace editor::tests_panel
