// The cycle collector: rings of values nothing else reaches are freed, by a pass between
// instructions of a limited run, by the host, and when a VM goes; whatever a frame, the
// host, a native object or a running native can still reach is never freed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "address_space_cap.h"
#include "fresh_process.h"
#include "held_memory.h"
#include "harness.h"
#include "rune/budget.h"
#include "rune/collector.h"
#include "rune/memory.h"
#include "rune/module.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"

namespace rune::testing {
namespace {

constexpr int64_t kModLimit = int64_t(1) << 30;

// A native object holding a script value, as the World's objects hold callbacks.
struct Holder {
    Value held;
};

struct Host {
    std::vector<Value> kept;
    std::vector<size_t> peaks;  // by phase: the most containers alive on the thread when noted
};

std::shared_ptr<const Context> collector_context(std::shared_ptr<Host> host) {
    ContextBuilder cx;
    cx.install_std();
    Module m("gc");
    m.function("collect", [] { return static_cast<int64_t>(collector::collect().freed); });
    m.function("collect_current", [] { return static_cast<int64_t>(collector::collect_current().freed); });
    m.function("keep", [host](Value v) { host->kept.push_back(std::move(v)); });
    m.function("note", [host](Value phase) {
        auto k = static_cast<size_t>(phase.as_i64());
        if (host->peaks.size() <= k) host->peaks.resize(k + 1);
        host->peaks[k] = std::max(host->peaks[k], collector::tracked());
    });
    auto holder = m.type<Holder>("Holder");
    holder.associated("new", [](Value v) { return Holder{std::move(v)}; });
    holder.getter("held", [](const Holder& h) { return h.held; });
    holder.fields({"held"});
    if (!cx.install(std::move(m))) return nullptr;
    return cx.build();
}

// Nodes that point at their neighbours both ways, so each is in a ring with the next. A chain
// noted under a round from 0 on tells the host how many containers are alive as each node is made.
const char* kNodes = R"(
    struct Node { value, prev, next }
    fn noted_chain(n, round) {
        let first = Node { value: 0, prev: None, next: None };
        let last = first;
        for i in 1..n {
            let node = Node { value: i, prev: Some(last), next: None };
            last.next = Some(node);
            last = node;
            if round >= 0 { gc::note(round); }
        }
        first
    }
    fn chain(n) { noted_chain(n, -1) }
    fn total(first) {
        let sum = 0;
        let at = Some(first);
        while let Some(node) = at { sum += node.value; at = node.next; }
        sum
    }
)";

class Collector : public ::testing::Test {
protected:
    void SetUp() override {
        collector::collect();
        start_tracked_ = collector::tracked();
        start_used_ = memory::used();
    }
    std::shared_ptr<const Unit> unit(const std::string& functions) {
        return build_unit(std::string(kNodes) + functions, *context_);
    }
    // What the structure the script's `one()` makes counts while it is held; freed after.
    int64_t one_structure(Vm& vm) {
        int64_t one = 0;
        {
            auto r = vm.call_path("one", {});
            EXPECT_TRUE(r);
            one = memory::used() - start_used_;
        }
        collector::collect();
        return one;
    }
    std::shared_ptr<Host> host_ = std::make_shared<Host>();
    std::shared_ptr<const Context> context_ = collector_context(host_);
    size_t start_tracked_ = 0;
    int64_t start_used_ = 0;
};

TEST_F(Collector, FreesRingsWhenTheHostAsks) {
    auto u = unit("pub fn main() { chain(1000); let o = #{}; o.me = o; let v = []; v.push(|| v); 0 }");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    ASSERT_TRUE(vm.call_path("main", {}));
    EXPECT_GE(collector::tracked(), start_tracked_ + 1000);
    collector::Pass pass = collector::collect();
    EXPECT_GE(pass.freed, 1000u + 3u);
    EXPECT_EQ(collector::tracked(), start_tracked_);
    EXPECT_EQ(memory::used(), start_used_);
}

// An Option or Result made with an inline value is left off the list until it takes a heap
// value: one given its ring's Vec afterwards is freed with the ring.
TEST_F(Collector, AnOptionGivenAContainerLaterIsFreedWithItsRing) {
    auto u = unit("pub fn main() { let o = Some(1); let r = Ok(2); let v = [o, r, Some(3)]; o.0 = v; r.0 = v; 0 }");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    ASSERT_TRUE(vm.call_path("main", {}));
    EXPECT_EQ(collector::tracked(), start_tracked_ + 3);  // the Vec, o and r, not the Some(3)
    EXPECT_EQ(collector::collect().freed, 3u);
    EXPECT_EQ(collector::tracked(), start_tracked_);
    EXPECT_EQ(memory::used(), start_used_);
}

// So is a tuple made of no container: one given its ring's Vec afterwards, by a numbered field,
// by an index or by the host, is freed with the ring; one made holding a container is listed.
TEST_F(Collector, ATupleGivenAContainerLaterIsFreedWithItsRing) {
    const struct {
        const char* main;
        size_t tracked;  // containers listed while the rings wait
    } cases[] = {
        {"let t = (1, \"a\"); let v = [t, (2, 3)]; t.0 = v; 0", 2},
        {"let t = (1, \"a\"); let v = [t]; t[1] = v; 0", 2},
        {"let t = (1, 2); let u = (3, 4); let v = [t]; t.1 = u; u.0 = v; 0", 3},
        {"let v = []; let t = (v, 1); v.push(t); 0", 2},
        {"let t = (1, 2); gc::keep(t); let v = [t]; v", 2},
    };
    for (const auto& c : cases) {
        auto u = unit(std::string("pub fn main() { ") + c.main + " }");
        ASSERT_TRUE(u) << c.main;
        Vm vm(context_, u);
        auto r = vm.call_path("main", {});
        ASSERT_TRUE(r) << c.main;
        if (!host_->kept.empty()) {  // the host closes the ring: the Vec into the tuple it kept
            ASSERT_TRUE(write_item(host_->kept[0], 0, *r).value_or(false)) << c.main;
            host_->kept.clear();
        }
        r = Value();
        EXPECT_EQ(collector::tracked(), start_tracked_ + c.tracked) << c.main;
        EXPECT_EQ(collector::collect().freed, c.tracked) << c.main;
        EXPECT_EQ(collector::tracked(), start_tracked_) << c.main;
        EXPECT_EQ(memory::used(), start_used_) << c.main;
    }
}

TEST_F(Collector, NeverFreesWhatAFrameTheHostOrANativeObjectReaches) {
    auto u = unit(R"(
        pub fn main() {
            let kept = chain(100);
            // Passes from a native, from a sort comparator, from an iterator's closure and
            // from a generator, each with rings only the frames below them reach.
            let freed = gc::collect();
            let v = [3, 1, 2];
            v.sort_by(|a, b| { gc::collect(); a.cmp(b) });
            let mapped = [1, 2].iter().map(|x| { let r = #{}; r.r = r; gc::collect(); x + total(kept) }).collect::<Vec>();
            fn walk(first) { let at = Some(first); while let Some(n) = at { gc::collect(); yield n.value; at = n.next; } }
            let walked = walk(chain(5)).iter().collect::<Vec>();
            let held = gc::Holder::new(chain(10));
            gc::keep(chain(20));
            let closure = { let ring = chain(30); || total(ring) };
            gc::keep(closure);
            gc::collect();
            (total(kept), v, mapped, walked, total(held.held), freed)
        }
        pub fn kept_total(f) { f() }
    )");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    auto r = vm.call_path("main", {});
    ASSERT_TRUE(r) << r.error().full_text();
    std::string text;
    debug(*r, text);
    EXPECT_EQ(text, "(4950, [1, 2, 3], [4951, 4952], [0, 1, 2, 3, 4], 45, 0)");
    *r = Value();
    // What the host kept outlives the call and every pass after it.
    collector::collect();
    ASSERT_EQ(host_->kept.size(), 2u);
    auto total = vm.call_path("total", {host_->kept[0]});
    ASSERT_TRUE(total) << total.error().full_text();
    EXPECT_EQ(total->as_i64(), 190);
    auto called = vm.call_path("kept_total", {host_->kept[1]});
    ASSERT_TRUE(called) << called.error().full_text();
    EXPECT_EQ(called->as_i64(), 435);
    host_->kept.clear();
    collector::collect();
    EXPECT_EQ(collector::tracked(), start_tracked_);
}

TEST_F(Collector, ARingThroughANativeObjectStaysAndNeverCrashes) {
    auto u = unit("pub fn main() { let v = [1]; v.push(gc::Holder::new(v)); gc::collect(); v[1].held[0] }");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    auto r = vm.call_path("main", {});
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_EQ(r->as_i64(), 1);
    // The native object counts as a holder from outside, so the ring is kept, not freed.
    EXPECT_EQ(collector::collect().freed, 0u);
    EXPECT_EQ(collector::tracked(), start_tracked_ + 1);
}

// One structure's count, then the same structure made and dropped 100 times under a limit of
// twice that: without passes in the run the limit stops it.
TEST_F(Collector, RepeatedRingsStayWithinTwiceOneStructure) {
    auto u = unit(R"(
        pub fn one() { chain(100000) }
        pub fn repeat(times) { let sum = 0; for _ in 0..times { sum += total(chain(100000)); } sum }
    )");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    const int64_t one = one_structure(vm);
    ASSERT_GT(one, 100000 * 64);
    memory::Scope limit(2 * one);
    auto r = vm.call_path("repeat", {Value::i64(100)});
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_EQ(r->as_i64(), 100 * int64_t(4999950000));
}

// With no pass due before, a limit of one and a half structures: the second structure breaches
// it while the first one's rings wait, and the pass the breach runs frees them, so the run goes
// on; two structures alive at once are a breach no pass resolves, which stops the run as before.
TEST_F(Collector, ABreachThatAPassResolvesFinishes) {
    auto u = unit(R"(
        pub fn one() { chain(20000) }
        pub fn repeat(times) { let sum = 0; for _ in 0..times { sum += total(chain(20000)); } sum }
        pub fn both() { let a = chain(20000); let b = chain(20000); total(a) + total(b) }
    )");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    const int64_t one = one_structure(vm);
    ASSERT_GT(one, 0);
    const size_t growth = collector::set_min_growth(SIZE_MAX / 2);
    {
        memory::Scope limit(one * 3 / 2);
        const size_t before = collector::passes();
        auto r = vm.call_path("repeat", {Value::i64(5)});
        ASSERT_TRUE(r) << r.error().full_text();
        EXPECT_EQ(r->as_i64(), 5 * int64_t(199990000));
        EXPECT_GE(collector::passes() - before, 4u);
        auto both = vm.call_path("both", {});
        ASSERT_FALSE(both);
        EXPECT_EQ(both.error().message, "Out of memory: script values exceeded the limit of `" +
                                            std::to_string(one * 3 / 2) + "` bytes");
    }
    collector::set_min_growth(growth);
}

// The peak resident memory of a fresh process (this test binary again) that runs `function`
// of kResident under the mods' limit; -1 when it fails. The child reports the peak of its own
// image (VmHWM): the rusage figure would count the parent's pages it held until its exec.
const char* kResident = R"(
    pub fn nothing() { 0 }
    pub fn one() { total(chain(100000)) }
    pub fn repeat() { let sum = 0; for _ in 0..100 { sum += total(chain(100000)); } sum }
)";

long peak_kib(const char* function) {
    const std::string report = ::testing::TempDir() + "collector_child_peak";
    std::remove(report.c_str());
    pid_t child = fork();
    if (child == 0) {
        reuse_freed_blocks_in_this_child();
        setenv("RUNE_COLLECTOR_RUN", function, 1);
        setenv("RUNE_COLLECTOR_REPORT", report.c_str(), 1);
        execl("/proc/self/exe", "collector_child", "--gtest_filter=CollectorChild.Runs", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    long kib = -1;
    std::ifstream(report) >> kib;
    return kib;
}

long own_peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// What the fresh process runs; skipped in the ordinary run of the tests.
TEST(CollectorChild, Runs) {
    const char* function = std::getenv("RUNE_COLLECTOR_RUN");
    if (!function) GTEST_SKIP() << "runs only in the child process of the resident memory test";
    auto context = collector_context(std::make_shared<Host>());
    auto u = build_unit(std::string(kNodes) + kResident, *context);
    ASSERT_TRUE(u);
    Vm vm(context, u);
    memory::Scope limit(kModLimit);
    auto r = vm.call_path(function, {});
    ASSERT_TRUE(r) << r.error().full_text();
    std::ofstream(std::getenv("RUNE_COLLECTOR_REPORT")) << own_peak_kib();
}

TEST(CollectorResident, RepeatedRingsStayWithinTwiceOneStructure) {
    long base = peak_kib("nothing");
    long one = peak_kib("one");
    long repeat = peak_kib("repeat");
    ASSERT_GT(base, 0);
    ASSERT_GT(one, base);
    ASSERT_GT(repeat, 0);
    EXPECT_LE(repeat - base, 2 * (one - base)) << "base " << base << " one " << one << " repeat " << repeat;
}

// As a mod's `update` runs: each call under the limit, counting on from what the last kept.
TEST_F(Collector, CallsThatDropRingsReachASteadyCount) {
    auto u = unit("pub fn update(state) { state.nodes = chain(2000); state.ring = #{}; state.ring.me = state.ring; }");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    Value state = make_object({});
    int64_t kept = 0;
    std::vector<int64_t> after;
    for (int call = 0; call < 200; ++call) {
        memory::Scope limit(kModLimit, kept);
        auto r = vm.call_path("update", {state});
        ASSERT_TRUE(r) << r.error().full_text();
        kept = memory::used();
        after.push_back(kept);
    }
    // Passes come as containers are made; after the first ones the count stops growing.
    int64_t late_peak = *std::max_element(after.begin() + 100, after.end());
    int64_t early_peak = *std::max_element(after.begin(), after.begin() + 100);
    EXPECT_LE(late_peak, early_peak);
    EXPECT_LT(late_peak, 4 * after[0]);
}

// A run that keeps every Object it makes, and makes four short-lived Vecs beside each: the
// walks of its passes must not add up to the square of what it keeps, so passes come only as
// what is kept grows by half, not as each fixed number of containers is made.
TEST_F(Collector, AGrowingRunMakesPassesOnlyAsWhatItKeepsGrows) {
    auto u = unit(R"(
        pub fn grow(n) {
            let kept = [];
            for i in 0..n {
                for j in 0..4 { let brief = [i, j]; }
                kept.push(#{ id: i });
            }
            kept.len()
        }
    )");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    memory::Scope limit(kModLimit);
    size_t before = collector::passes();
    auto r = vm.call_path("grow", {Value::i64(160'000)});
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_EQ(r->as_i64(), 160'000);
    // At 10,000 kept, 20,000, 30,000, 45,000, 67,500, 101,250 and 151,875 (give or take what
    // was alive before); counted as containers are made, it would be over 20.
    size_t passes = collector::passes() - before;
    EXPECT_GE(passes, 6u);
    EXPECT_LE(passes, 8u);
}

// A structure of rings built, walked and dropped whole, round after round (the dropped linked
// list of the benchmarks): once a pass has freed one, passes come early in the building of the
// next and just after it is dropped, so what is alive stays within one structure and an eighth,
// at two passes a round. Passes due only as what survived grows by half would start over from
// the little that survived each freeing pass and walk the structure being built at each of four
// or five passes a round, with up to half a structure more alive.
TEST_F(Collector, StructuresDroppedWholeArePacedByTheirSize) {
    auto u = unit(R"(
        pub fn rounds(times, n) { let sum = 0; for r in 0..times { sum += total(noted_chain(n, r)); } sum }
    )");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    memory::Scope limit(kModLimit);
    const int64_t n = 20'000, times = 20;
    const size_t structure = 3 * n;  // a struct and the two Options that link it, a node
    const size_t before = collector::passes();
    auto r = vm.call_path("rounds", {Value::i64(times), Value::i64(n)});
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_EQ(r->as_i64(), times * (n * (n - 1) / 2));
    EXPECT_LE(collector::passes() - before, size_t(5 + 2 * times));
    ASSERT_EQ(host_->peaks.size(), size_t(times));
    for (size_t round = 2; round < host_->peaks.size(); ++round)
        EXPECT_LE(host_->peaks[round] - start_tracked_, structure + structure / 8) << "round " << round;
}

// Rings dropped one at a time after a structure dropped whole: the pass due early after the one
// that freed the structure frees rings too, and what it freed is the size the next passes wait
// for, so the rings waiting come back to the least growth rather than staying the structure's size.
TEST_F(Collector, RingsDroppedOneByOneAfterAStructureComeBackToTheLeastGrowth) {
    auto u = unit(R"(
        pub fn churn(n, rings) {
            total(chain(n));
            for i in 0..rings { let o = #{ id: i }; o.me = o; gc::note(i * 4 / rings); }
        }
    )");
    ASSERT_TRUE(u);
    Vm vm(context_, u);
    memory::Scope limit(kModLimit);
    ASSERT_TRUE(vm.call_path("churn", {Value::i64(50'000), Value::i64(400'000)}));
    ASSERT_EQ(host_->peaks.size(), 4u);
    EXPECT_GT(host_->peaks[0] - start_tracked_, 100'000u) << "the structure's rings are in the first quarter";
    EXPECT_LE(host_->peaks[3] - start_tracked_, collector::kDefaultMinGrowth + collector::kDefaultMinGrowth / 4);
}

// Two VMs on one thread, each call under a budget of its own that counts on from what its calls
// kept, as the mod runner counts each mod's: the rings one VM's script dropped are freed by a
// pass of that VM's and taken off its count; the passes the other VM's growth makes due look at
// its own containers only, so its count stays what it holds.
TEST_F(Collector, EachVmsPassesChargeItsOwnBudget) {
    auto rings = unit("pub fn drop_rings() { for i in 0..300 { let o = #{ id: i }; o.me = o; } }\n"
                      "pub fn collect_mine() { gc::collect_current() }");
    auto grows = unit("pub fn grow(state) { for i in 0..30000 { state.push([i]); } state.len() }");
    ASSERT_TRUE(rings && grows);
    auto call = [](int64_t& kept, Vm& vm, std::string_view fn, std::vector<Value> args) {
        memory::Scope budget(kModLimit, kept);
        auto r = vm.call_path(fn, std::move(args));
        kept = memory::used();
        return r.has_value();
    };
    // What the growing VM's calls keep when nothing else is on the thread.
    std::vector<int64_t> alone;
    {
        Vm b(context_, grows);
        Value state = make_vec({});
        int64_t kept = 0;
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(call(kept, b, "grow", {state}));
            alone.push_back(kept);
        }
    }
    collector::collect();
    Vm a(context_, rings);
    Vm b(context_, grows);
    int64_t kept_a = 0, kept_b = 0;
    ASSERT_TRUE(call(kept_a, a, "drop_rings", {}));
    const int64_t with_rings = kept_a;
    ASSERT_GT(with_rings, 300 * 64);
    Value state = make_vec({});
    const size_t passes = collector::passes();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(call(kept_b, b, "grow", {state}));
        EXPECT_EQ(kept_b, alone[i]) << "call " << i;
    }
    EXPECT_GT(collector::passes(), passes) << "the growth made passes due in the growing VM's calls";
    EXPECT_EQ(kept_a, with_rings);
    // A pass in a call of the first VM frees its rings and takes them off its count alone.
    ASSERT_TRUE(call(kept_a, a, "collect_mine", {}));
    EXPECT_EQ(kept_a, 0);
    EXPECT_EQ(kept_b, alone.back());
}

// Runs in a child: drops a ring of 600,000 containers, holds the address space to a little more
// than it uses, so that a pass cannot allocate its arrays, and exits 0 when that pass changed
// nothing (every container and candidate as it was, the ring whole) and a pass once the limit
// is gone freed the ring.
void collect_with_no_room(std::shared_ptr<const Context> context, std::shared_ptr<const Unit> u, size_t start_tracked,
                          int64_t start_used) {
    Vm vm(std::move(context), std::move(u));
    if (!vm.call_path("drop", {})) std::exit(2);
    const size_t tracked = collector::tracked(), candidates = collector::candidates();
    const int64_t used = memory::used();
    if (candidates == 0 || tracked < start_tracked + 3 * 199999) std::exit(3);
    collector::Pass refused;
    {
        AddressSpaceCap cap(4 << 20);
        if (!cap.set()) std::exit(4);
        refused = collector::collect();
    }
    if (refused.freed != 0 || collector::tracked() != tracked || collector::candidates() != candidates ||
        memory::used() != used)
        std::exit(5);
    collector::Pass pass = collector::collect();
    const bool freed = pass.freed >= 3 * 199999 && collector::tracked() == start_tracked && memory::used() == start_used;
    std::exit(freed ? 0 : 6);
}

TEST_F(Collector, APassThatCannotAllocateChangesNothing) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    auto u = unit("pub fn drop() { total(chain(200000)) }");
    ASSERT_TRUE(u);
    // Free room that earlier cases left in the allocator would let the pass allocate under the cap.
    FreshProcessDeathTests fresh;
    EXPECT_EXIT(collect_with_no_room(context_, u, start_tracked_, start_used_), ::testing::ExitedWithCode(0), "");
}

TEST_F(Collector, AVmReloadedAThousandTimesEndsWhereItStarted) {
    auto u = unit("pub fn main() { let tree = chain(50); let o = #{ parent: None }; o.parent = Some(o); tree.value }");
    ASSERT_TRUE(u);
    for (int reload = 0; reload < 1000; ++reload) {
        Vm vm(context_, u);
        memory::Scope limit(kModLimit);
        ASSERT_TRUE(vm.call_path("main", {}));
    }
    EXPECT_EQ(collector::tracked(), start_tracked_);
    EXPECT_EQ(memory::used(), start_used_);
}

}  // namespace
}  // namespace rune::testing
