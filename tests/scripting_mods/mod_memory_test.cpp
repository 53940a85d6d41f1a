// What mods' values cost the app over time, through the mod runner the app uses (loading,
// reloading and each frame's `update` under the mod's memory budget): a mod that drops a tree of
// parent links every frame reaches a steady memory, a mod reloaded a thousand times ends where
// it started, what the cycle collector frees of one mod is taken off that mod's count alone, and
// a mod stopped by its budget gives back what it held.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "address_space_cap.h"
#include "base/files.h"
#include "mod_host.h"
#include "rune/collector.h"
#include "rune/memory.h"

namespace {

// tests/fixtures/mod_memory/parent_links: a tree of 121 Objects whose children point back at
// their parents, one kept in the mod's state from init and one made and dropped each frame.
std::string parent_links() {
    base::Result<std::string> text = base::read_file(MORVIC_TEST_FIXTURES "/mod_memory/parent_links/mod.rn");
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::string();
}

std::size_t mod_index(ModHost& host, std::string_view name) {
    const auto& mods = host.runner->mods;
    return static_cast<std::size_t>(std::ranges::find(mods, name, &scripting::RunningMod::name) - mods.begin());
}

// Frames without a rescan, as the app runs them between its rescans.
void run_frames(ModHost& host) { host.runner->update(host.world, 1.0 / 60.0); }

}  // namespace

TEST(ModMemory, AModThatDropsParentLinksEveryFrameReachesASteadyMemory) {
    ModHost host;
    host.write_mod("links/mod.rn", parent_links());
    host.start();
    host.frame();
    ASSERT_TRUE(host.mod("links").loaded()) << ModHost::problem("mod links");
    const std::size_t links = mod_index(host, "links");
    // The kept tree and the first dropped one.
    const int64_t first = host.world.memory_kept[links];
    ASSERT_GT(first, 121 * 2 * 64);
    std::vector<int64_t> kept;
    for (int frame = 0; frame < 400; ++frame) {
        run_frames(host);
        ASSERT_TRUE(host.mod("links").loaded()) << "frame " << frame << ": " << ModHost::problem("mod links");
        kept.push_back(host.world.memory_kept[links]);
    }
    // Passes come as the mod's containers grow by 10,000 (about 28 dropped trees), so its count
    // rises and falls; after the first ones its peaks stop growing (give or take a tree, as the
    // passes fall on other frames). Counting alone would hold 400 trees by the end.
    const int64_t early = *std::max_element(kept.begin(), kept.begin() + 200);
    const int64_t late = *std::max_element(kept.begin() + 200, kept.end());
    EXPECT_LE(late, early + first);
    EXPECT_LT(late, 20 * first);
    EXPECT_LT(*std::min_element(kept.begin() + 200, kept.end()), 4 * first);
}

TEST(ModMemory, AModReloadedAThousandTimesEndsWhereItStarted) {
    ModHost host;
    host.write_mod("links/mod.rn", parent_links());
    const std::filesystem::path file = host.root / "mods/links/mod.rn";
    rune::collector::collect();
    const std::size_t tracked_before = rune::collector::tracked();
    const int64_t used_before = rune::memory::used();
    host.start();
    host.frame();
    ASSERT_TRUE(host.mod("links").loaded()) << ModHost::problem("mod links");
    const std::size_t links = mod_index(host, "links");
    const int64_t kept_once = host.world.memory_kept[links];
    const std::size_t tracked_once = rune::collector::tracked();
    for (int reload = 0; reload < 1000; ++reload) {
        // A new stamp: the next frame's rescan unloads the mod, loads it again and runs init
        // and update, as an edit saved in the editor does.
        touch(file);
        host.frame();
        ASSERT_TRUE(host.mod("links").loaded()) << "reload " << reload << ": " << ModHost::problem("mod links");
        ASSERT_THAT(host.logged(), testing::Contains("[links] loaded")) << "reload " << reload;
        ASSERT_EQ(host.world.memory_kept[links], kept_once) << "reload " << reload;
    }
    EXPECT_EQ(rune::collector::tracked(), tracked_once);
    // Unloaded: the mod's VM and state are gone, and every value they made with them.
    std::filesystem::remove(file);
    host.frame();
    ASSERT_FALSE(host.mod("links").loaded());
    EXPECT_EQ(rune::collector::tracked(), tracked_before);
    EXPECT_EQ(rune::memory::used(), used_before);
}

// One mod drops parent links every frame; another only grows, by 2,000 Vecs a frame, so passes
// come due in its frames often. Each pass looks at the containers of the mod whose call runs
// it, so the growing mod's count never falls (a pass over every mod's containers would take the
// other's rings off it), and the first mod's count is steady through passes of its own.
TEST(ModMemory, EachModsPassesTakeWhatTheyFreeOffItsOwnBudget) {
    ModHost host;
    host.write_mod("links/mod.rn", parent_links());
    host.write_mod("grows/mod.rn",
                   "pub fn init() { [] }\n"
                   "pub fn update(dt, state) { for i in 0..2000 { state.push([i]); } }\n");
    host.start();
    host.frame();
    ASSERT_TRUE(host.mod("links").loaded()) << ModHost::problem("mod links");
    ASSERT_TRUE(host.mod("grows").loaded()) << ModHost::problem("mod grows");
    const std::size_t links = mod_index(host, "links");
    const std::size_t grows = mod_index(host, "grows");
    const std::size_t passes = rune::collector::passes();
    std::vector<int64_t> kept_links;
    int64_t kept_grows = host.world.memory_kept[grows];
    for (int frame = 0; frame < 300; ++frame) {
        run_frames(host);
        ASSERT_TRUE(host.mod("links").loaded() && host.mod("grows").loaded()) << "frame " << frame;
        const int64_t now = host.world.memory_kept[grows];
        ASSERT_GT(now, kept_grows) << "frame " << frame;
        kept_grows = now;
        kept_links.push_back(host.world.memory_kept[links]);
    }
    EXPECT_GT(rune::collector::passes(), passes + 10);
    const int64_t early = *std::max_element(kept_links.begin(), kept_links.begin() + 150);
    const int64_t late = *std::max_element(kept_links.begin() + 150, kept_links.end());
    EXPECT_LE(late, early + kept_links.front());
}

namespace {

// What the process holds resident, in bytes.
int64_t resident_bytes() {
    base::Result<std::string> statm = base::read_file("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (!statm || std::sscanf(statm->c_str(), "%lld %lld", &pages, &resident) != 2) return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

int64_t address_space_bytes() {
    base::Result<std::string> statm = base::read_file("/proc/self/statm");
    long long pages = 0;
    if (!statm || std::sscanf(statm->c_str(), "%lld", &pages) != 1) return -1;
    return pages * sysconf(_SC_PAGESIZE);
}

// Runs in a child, whose address space is capped at what it holds after the first frame and
// 1.5 GiB more: "hog" fills its state with small strings until its 1 GiB budget stops it; then
// "after" grows to 768 MiB, which fits only if the stopped mod let go of what it held. Exits 0
// when all of that held, saying on standard error what did not; like every child here it ends
// without the exit handlers, which would wait on the parent's threads.
void stop_a_hog_then_grow_another() {
    ModHost host;
    host.write_mod("hog/mod.rn",
                   "pub fn init() { [] }\n"
                   "pub fn update(dt, state) {\n"
                   "    let k = \"x\"; for i in 0..10 { k = k + k; }\n"
                   "    for i in 0..100000 { state.push(k + \"\"); }\n"
                   "}\n");
    // Waits for the hog to stop, then adds 128 MiB a frame up to 768 MiB.
    host.write_mod("after/mod.rn",
                   "pub fn init() { [] }\n"
                   "pub fn update(dt, state) {\n"
                   "    if mods().iter().any(|m| m == \"hog\") || state.len() == 6 { return; }\n"
                   "    let s = \"x\"; for i in 0..27 { s = s + s; } state.push(s);\n"
                   "}\n");
    host.start();
    host.frame();
    if (!host.mod("hog").loaded() || !host.mod("after").loaded()) std::_Exit(2);
    const int64_t cap = address_space_bytes() + (int64_t{3} << 29);
    const rlimit limit{rlim_t(cap), rlim_t(cap)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    const int64_t resident_before = resident_bytes();
    for (int frame = 0; frame < 60 && host.mod("hog").loaded(); ++frame) run_frames(host);
    const std::string stopped = ModHost::problem("mod hog");
    if (host.mod("hog").loaded() || stopped.find("Out of memory: script values exceeded") == std::string::npos) {
        std::fprintf(stderr, "hog not stopped by its budget: %s\n", stopped.c_str());
        std::_Exit(3);
    }
    if (const int64_t grown = resident_bytes() - resident_before; grown > (int64_t{128} << 20)) {
        std::fprintf(stderr, "still resident after the stop: %lld MiB\n", static_cast<long long>(grown >> 20));
        std::_Exit(4);
    }
    for (int frame = 0; frame < 12; ++frame) run_frames(host);
    if (!host.mod("after").loaded() || host.world.memory_kept[mod_index(host, "after")] < int64_t{6} << 27) {
        std::fprintf(stderr, "after failed: %s\n", ModHost::problem("mod after").c_str());
        std::_Exit(5);
    }
    std::_Exit(0);
}

}  // namespace

TEST(ModMemory, AModStoppedByItsBudgetLetsGoOfItsStateForTheOthers) {
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    EXPECT_EXIT(stop_a_hog_then_grow_another(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A mod that sends four events a frame, each a Vec of 100 strings it makes afresh.
constexpr const char* kTickSender =
    "pub fn update(dt) { for i in 0..4 { let v = []; for j in 0..100 { v.push(\"a\" + \"b\"); } emit(\"tick\", v); } }\n";

// After 20 frames to settle, 200 more frames leave no mod's count more than 64 KiB higher:
// 200 frames of 4 events would be far more if what the events held stayed on any budget.
void expect_steady_budgets(ModHost& host) {
    host.start();
    host.frame();
    for (int frame = 0; frame < 20; ++frame) run_frames(host);
    std::vector<int64_t> before;
    for (const scripting::RunningMod& mod : host.runner->mods) {
        ASSERT_TRUE(mod.loaded()) << mod.name << ": " << ModHost::problem("mod " + mod.name);
        before.push_back(host.world.memory_kept[mod_index(host, mod.name)]);
    }
    for (int frame = 0; frame < 200; ++frame) run_frames(host);
    for (std::size_t i = 0; i < host.runner->mods.size(); ++i)
        EXPECT_LE(host.world.memory_kept[i], before[i] + 64 * 1024) << host.runner->mods[i].name;
}

}  // namespace

// Events to every mod: one mod sends four a frame, each a Vec of strings it makes afresh, and
// thirty mods read every one they get and keep nothing. What the sender made, and what each call
// measured of a value it was handed, must not stay on anyone's budget once the event is gone.
TEST(ModMemory, BroadcastEventsLeaveNothingOnAnyModsBudget) {
    ModHost host;
    host.write_mod("sender/mod.rn", kTickSender);
    constexpr int kListeners = 30;
    for (int i = 0; i < kListeners; ++i)
        host.write_mod("listener" + std::to_string(i) + "/mod.rn",
                       "pub fn init() { 0 }\n"
                       "pub fn on_tick(data, state) { let n = 0; for s in data.iter() { n += s.len(); } n }\n");
    expect_steady_budgets(host);
}

// The same events, with handlers that change the one value they are all handed: one pushes ten
// strings of its own onto it (over 64 KiB in 200 frames), one pops ten of the sender's, one only
// reads. What each handler adds counts on its own budget while the value lives and goes back to
// it with the value; nobody's count keeps growing.
TEST(ModMemory, WhatHandlersAddToABroadcastEventGoesBackToTheirOwnBudgets) {
    ModHost host;
    host.write_mod("sender/mod.rn", kTickSender);
    const std::pair<const char*, const char*> handlers[] = {
        {"pusher", "for i in 0..10 { data.push(\"c\" + \"d\"); }"},
        {"popper", "for i in 0..10 { data.pop(); }"},
        {"reader", "let n = 0; for s in data.iter() { n += s.len(); }"},
    };
    for (const auto& [name, body] : handlers)
        host.write_mod(std::string(name) + "/mod.rn",
                       fmt::format("pub fn init() {{ [0] }}\npub fn on_tick(data, state) {{ {} state }}\n", body));
    expect_steady_budgets(host);
}
