// Budget slices that end inside native callbacks (sort comparators, iterator closures,
// generators): with a stop flag set, as the app's host sets one, the slice boundary is
// invisible to the script.
#include <atomic>
#include <thread>

#include "harness.h"

namespace rune::testing {
namespace {

struct Sliced {
    Status status = Status::Error;
    std::string text;  // Debug of the result, or "error: " and the error text
    int slices = 0;
    VmError error;
};

// Runs `main` in slices of `slice` instructions until it finishes, with `stop` as the stop flag.
Sliced run_sliced(Vm& vm, int64_t slice, const std::atomic<bool>& stop) {
    Sliced out;
    budget::StopScope watched(&stop);
    auto e = vm.execute(hash_path({"main"}), {}, "main");
    if (!e) return out;
    do {
        budget::Scope scope(slice);
        out.status = e->resume();
        ++out.slices;
    } while (out.status == Status::Limited && out.slices < 10'000'000);
    if (out.status == Status::Complete) debug(e->value(), out.text);
    else out.text = "error: " + (out.error = e->error()).full_text();
    return out;
}

std::string run_whole(Vm& vm) {
    auto r = vm.call(hash_path({"main"}), {}, "main");
    if (!r) return "error: " + r.error().full_text();
    std::string s;
    debug(*r, s);
    return s;
}

class SlicedCallbacks : public ::testing::TestWithParam<const char*> {};

TEST_P(SlicedCallbacks, SameResultAsAnUnbudgetedRun) {
    auto b = build(GetParam());
    ASSERT_TRUE(b->unit) << b->first_error();
    Vm vm(Context::with_std(), *b->unit);
    const std::string whole = run_whole(vm);
    ASSERT_EQ(whole.find("error: Halted"), std::string::npos) << whole;
    std::atomic<bool> stop = false;
    for (int64_t slice : {1, 7, 500}) {
        Sliced sliced = run_sliced(vm, slice, stop);
        EXPECT_EQ(sliced.text, whole) << "slices of " << slice << ": " << GetParam();
        EXPECT_GT(sliced.slices, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SlicedCallbacks,
    ::testing::Values(
        "pub fn main() { let v = []; for i in 0..300 { v.push([(i * 37) % 101, i]); }\n"
        "  v.sort_by(|a, b| a[0].cmp(b[0])); let s = 0; for i in 0..300 { s = s * 3 % 1000003 + v[i][1]; } s }",
        "pub fn main() { let s = 0; for r in 0..3 { s += (0..2000).iter().map(|x| x * r).fold(0, |a, x| a + x % 7); } s }",
        // A callback inside a callback, and a generator driven by a loop.
        "pub fn main() { let out = []; for r in 0..2 {\n"
        "  out.push([1, 2, 3].iter().map(|n| (0..n * 50).iter().map(|x| x + n + r).fold(0, |a, x| a + x))"
        "  .collect::<Vec>()); } out }",
        "fn squares(n) { for i in 0..n { yield i * i; } }\n"
        "pub fn main() { let s = 0; for x in squares(400) { s += x % 11; } s }",
        // An error raised deep in a callback is the same error, with the same text.
        "pub fn main() { let calls = 0; for r in 0..9 { let v = [5, 3, 9, 1, 7, 2];\n"
        "  v.sort_by(|a, b| { calls += 1; if calls == 60 { panic!(\"call {}\", calls); } a.cmp(b) }); } }"));

TEST(SlicedCallbacks, OverdraftIsChargedToTheNextSlices) {
    auto b = build("pub fn main() { let s = 0; for r in 0..3 { s += (0..20000).iter().fold(0, |a, x| a + x); } s }");
    ASSERT_TRUE(b->unit) << b->first_error();
    Vm vm(Context::with_std(), *b->unit);
    int64_t used = 0;
    {
        budget::Scope scope(1'000'000'000);
        ASSERT_TRUE(vm.call(hash_path({"main"}), {}, "main"));
        used = 1'000'000'000 - budget::get();
    }
    std::atomic<bool> stop = false;
    Sliced sliced = run_sliced(vm, 10'000, stop);
    ASSERT_EQ(sliced.status, Status::Complete);
    // Each fold runs far past a slice inside one native call; the slices after it pay that
    // back before the script goes on, so the host still sees one slice per 10,000.
    EXPECT_GE(sliced.slices, used / 10'000);
    EXPECT_LE(sliced.slices, used / 10'000 + 4);
}

TEST(SlicedCallbacks, EndlessComparatorStopsAtTheFlagWithItsLocation) {
    auto b = build("pub fn main() {\n  let v = [3, 1, 2];\n  v.sort_by(|a, b| {\n    loop {}\n  })\n}\n");
    ASSERT_TRUE(b->unit) << b->first_error();
    Vm vm(Context::with_std(), *b->unit);
    std::atomic<bool> stop = false;
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    Sliced sliced = run_sliced(vm, 1'000, stop);
    watchdog.join();
    ASSERT_EQ(sliced.status, Status::Error);
    EXPECT_EQ(sliced.error.kind, ErrorKind::Limited);
    ASSERT_FALSE(sliced.error.trace.empty());
    const DebugEntry* at = (*b->unit)->debug_at(sliced.error.trace[0].ip);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(b->sources[0].line_of(at->start), 3u);
}

TEST(SlicedCallbacks, WithoutAStopFlagTheBudgetBoundsCallbacks) {
    auto b = build("pub fn main() { [3, 1, 2].sort_by(|a, b| { loop {} }) }");
    ASSERT_TRUE(b->unit) << b->first_error();
    Vm vm(Context::with_std(), *b->unit);
    budget::Scope scope(100'000);
    auto r = vm.call(hash_path({"main"}), {}, "main");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Limited);
}

}  // namespace
}  // namespace rune::testing
